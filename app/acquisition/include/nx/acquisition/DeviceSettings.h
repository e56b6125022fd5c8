#pragma once
// Everything the application has told the instrument, kept in step with the
// device library's register image. The engine's device thread runs the set
// operations (each changes the field and the image together and sends
// nothing). Fields other threads read without a lock are atomics.
#include <QZNXHard.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nx {
class SampleWordPool;
}

// The default trigger conditions, as the 12 words the library takes.
TrigParameterBlock defaultTriggerBlockA();
TrigParameterBlock defaultTriggerBlockB();

class DeviceSettings {
public:
    DeviceSettings();
    ~DeviceSettings();
    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;

    std::atomic<std::uint16_t> deviceIndex{0};
    std::array<std::uint16_t, 4> triggerDialogSelections{}; // user-interface thread only
    std::uint16_t triggerType = 7;                          // user-interface thread only
    std::atomic<double> thresholdA{1.5};
    std::atomic<double> thresholdB{1.5};
    std::atomic<std::uint16_t> preTriggerPercent{50};
    std::atomic<std::uint16_t> triggerAEnable{0};
    std::atomic<std::uint16_t> triggerBEnable{0};
    std::atomic<std::int32_t> forceTriggerPending{0};
    std::atomic<std::uint16_t> triggerLogic{0};
    std::atomic<std::uint16_t> rateIndex{17};
    std::atomic<std::uint16_t> depthIndex{0};
    std::atomic<std::uint32_t> depth{2048};
    std::atomic<std::uint32_t> liveLevels{0}; // bit n: present level of channel bit n

    // Trigger conditions A (0) and B (nonzero) as last applied. Read and
    // written whole under a small lock of their own, so any thread may copy them.
    TrigParameterBlock triggerBlock(int which) const;
    void storeTriggerBlock(int which, const TrigParameterBlock& block);

    // Progress of the fetch in progress, in words; the device library counts
    // into it while the fetch runs, any thread may read it.
    std::uint32_t wordsReceived() const;

    // Every field to its default except device index, the raw sample buffer
    // and force-trigger pending. Touches no register image.
    void reset();

    // Device-thread operations.
    void setRate(std::uint16_t index);
    // Returns false and changes nothing for an index outside the depth list.
    bool setDepth(std::uint16_t index);
    void setThresholdA(double volts); // clamped to -6..6
    void setThresholdB(double volts);
    void setPreTrigger(std::uint16_t percent);
    void setTriggerAEnable(std::uint16_t enable);
    void setTriggerBEnable(std::uint16_t enable);
    void setTriggerLogic(std::uint16_t logic);
    void setTriggerBlockA(const TrigParameterBlock& block);
    void setTriggerBlockB(const TrigParameterBlock& block);
    // Switches both trigger conditions off in the image until the next
    // successful fetch; the stored enables stay as they are.
    void forceTrigger();
    // Gets the array for the next fetch of depth words ready (its pages
    // faulted in), to be done while the instrument captures.
    void prepareFetch();
    // Reads one capture of depth words into a new raw sample buffer.
    // 1 on success; 0 leaves no buffer behind.
    int fetchCapture();

    // The raw sample buffer, present between a successful fetch and its hand-over.
    bool hasRawBuffer() const { return rawBuffer_ != nullptr; }
    const std::uint32_t* rawBuffer() const { return rawBuffer_.get(); }
    // Moves the raw sample buffer out (the field becomes empty).
    std::shared_ptr<const std::uint32_t[]> takeRawBuffer();

private:
    void sendThresholds();
    void sendEnables();

    mutable std::mutex blockLock_;
    TrigParameterBlock blockA_;
    TrigParameterBlock blockB_;
    alignas(8) mutable std::uint32_t wordsReceived_ = 0;
    std::shared_ptr<std::uint32_t[]> rawBuffer_;
    std::shared_ptr<nx::SampleWordPool> pool_; // arrays for the fetch, large ones recycled
};

// Sample index of the trigger point: depth x percent / 100, rounded down,
// without overflow.
std::uint32_t triggerSampleOf(std::uint32_t depth, std::uint32_t percent);
