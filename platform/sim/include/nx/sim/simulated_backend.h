#pragma once
// The simulated instrument behind the driver layer: a backend presenting
// instruments "d7316-N" at chosen device indexes. Each one answers the
// vendor request and the 84-byte command frames, samples its input signals
// (nx/sim/signals.h) on the backend's clock, triggers, and streams status
// blocks and sample data in 512-byte packets. All members are thread-safe.
#include "nx/clock.h"
#include "nx/driver.h"
#include "nx/sim/configuration.h"
#include "nx/sim/signals.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nx::sim {

inline constexpr std::uint32_t kFirmwareVersion = 0x00010203;

// Samples the trigger search looks at per status or data request at most,
// so that a trigger that never comes costs little; the search goes on
// where it stopped at the next request.
inline constexpr std::uint64_t kSearchSamplesPerRequest = 1u << 19;

// Faults the instrument puts into every reply until they are changed.
struct Faults {
    std::uint32_t garbageWords = 0;   // noise words ahead of the reply's start word
    std::uint32_t emptyReads = 0;     // reads that return nothing before the first packet
    std::int64_t cutAfterWords = -1;  // the reply stops after this many words (start word
                                      // included); then every read returns nothing
    bool refuseWrites = false;        // bulk writes fail and report 0 bytes written
};

// What the instrument's capture is doing, for tests and demos.
struct CaptureInfo {
    std::uint32_t state = 0;         // as the status block would report it now
    bool triggered = false;
    std::int64_t triggerSample = -1; // sample index counted from the arm
    std::int64_t searchedTo = 0;     // trigger search has looked at samples before this
    std::int64_t firstSamplePs = 0;  // time of sample 0 on the signal time line
    std::int64_t periodPs = 0;
    std::uint32_t depth = 0;
    std::uint32_t preTrigger = 0;
    // Sample index (counted from the arm) of the first captured word.
    std::int64_t firstCaptured() const { return triggerSample - preTrigger; }
};

struct Counters {
    std::uint64_t vendorRequests = 0;
    std::uint64_t configurations = 0;
    std::uint64_t statusRequests = 0;
    std::uint64_t dataRequests = 0;
    std::uint64_t syncOutputs = 0;
    std::uint64_t erases = 0;
    std::uint64_t otherWrites = 0;
    std::uint64_t packetsSent = 0;
};

class Instrument;

class SimulatedBackend final : public nx::driver::Backend {
public:
    // Instruments at the given indexes (default: one at index 0), each
    // carrying the signals of `scene`. The signals' time line starts at the
    // clock's present time.
    explicit SimulatedBackend(std::shared_ptr<Clock> clock, std::vector<std::uint16_t> indexes = {0},
                              Scene scene = Scene::Default);
    ~SimulatedBackend() override;

    std::unique_ptr<nx::driver::Device> open(std::string_view name) override;
    // Sleeps on the backend's clock (a virtual clock moves on instead).
    void pause(std::chrono::milliseconds ms) override;

    // Unplugging makes the name fail to open and every open handle fail;
    // plugging presents a fresh instrument (nothing configured) at the
    // index. Both return false when there was nothing to change.
    bool unplug(std::uint16_t index);
    bool plug(std::uint16_t index);
    bool isPlugged(std::uint16_t index) const;
    std::vector<std::uint16_t> pluggedIndexes() const;

    // The last configuration image the instrument received, and its reading.
    std::optional<Image> lastImage(std::uint16_t index) const;
    std::optional<Configuration> lastConfiguration(std::uint16_t index) const;
    std::optional<CaptureInfo> captureInfo(std::uint16_t index) const;
    Counters counters(std::uint16_t index) const;
    void setFaults(std::uint16_t index, const Faults& faults);

    Clock& clock() const { return *clock_; }
    Scene scene() const { return scene_; }
    // Present time on the signal time line, in picoseconds.
    std::int64_t nowPs() const;

private:
    std::shared_ptr<Instrument> find(std::uint16_t index) const;

    std::shared_ptr<Clock> clock_;
    std::chrono::nanoseconds epoch_;
    Scene scene_;
    mutable std::mutex mutex_;
    std::map<std::uint16_t, std::shared_ptr<Instrument>> instruments_;
};

// Makes a simulator with instruments at indexes 0 .. count - 1 (or at the
// given indexes) the process-wide backend and returns it for control; it
// stays owned by the driver layer. Without a clock it runs on real time.
SimulatedBackend* installSimulator(std::size_t count = 1, std::shared_ptr<Clock> clock = nullptr,
                                   Scene scene = Scene::Default);
SimulatedBackend* installSimulator(std::vector<std::uint16_t> indexes, std::shared_ptr<Clock> clock = nullptr,
                                   Scene scene = Scene::Default);

} // namespace nx::sim
