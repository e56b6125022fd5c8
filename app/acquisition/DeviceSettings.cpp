/*
 * Holds the instrument's settings and sends each change to the device library. Trigger blocks are
 * kept under their own mutex. A fetch draws its buffer from the sample-word pool, and
 * takeRawBuffer hands it on. reset only changes stored values and sends nothing.
 */
#include "nx/acquisition/DeviceSettings.h"

#include "nx/acquisition/SettingsTables.h"
#include "nx/acquisition/SampleWordPool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// clockChannel goes into the low 16 bits of word 0 and equalValue into word 10. Every other word
// is the same for both blocks.
TrigParameterBlock defaultBlock(std::uint32_t clockChannel, std::uint32_t equalValue)
{
    TrigParameterBlock b{};
    b.w[0] = clockChannel | (3u << 16); // edge code 3: no edge condition
    b.w[1] = 1;                         // range enabled
    b.w[2] = 0xFFFF;
    b.w[3] = 0;
    b.w[4] = 0xFFFFFFFF;
    b.w[5] = 0;
    b.w[6] = 10;
    b.w[7] = 1;
    b.w[8] = 0;
    b.w[9] = 0xFFFFFFFF;
    b.w[10] = equalValue;
    b.w[11] = 2;
    return b;
}

// Example: 7.2 becomes 6.0 and -9 becomes -6.0.
double clampThreshold(double volts)
{
    return std::clamp(volts, -6.0, 6.0);
}

} // namespace

TrigParameterBlock defaultTriggerBlockA()
{
    return defaultBlock(0, 1000);
}

TrigParameterBlock defaultTriggerBlockB()
{
    return defaultBlock(1, 15);
}

// The product is taken in 64 bits so that a large depth times a percent cannot wrap. Example:
// depth 2048 at 50 percent gives sample 1024.
std::uint32_t triggerSampleOf(std::uint32_t depth, std::uint32_t percent)
{
    const std::uint64_t t = static_cast<std::uint64_t>(depth) * percent / 100u;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(t, UINT32_MAX));
}

// The pool is created by make_shared, which lets its buffers return to it through weak_from_this.
DeviceSettings::DeviceSettings()
    : blockA_(defaultTriggerBlockA()), blockB_(defaultTriggerBlockB()), pool_(std::make_shared<nx::SampleWordPool>())
{
}

DeviceSettings::~DeviceSettings() = default;

// A copy is taken under the lock, so a reader never sees a block that a store has half written. A
// value of 0 selects A and any other value selects B.
TrigParameterBlock DeviceSettings::triggerBlock(int which) const
{
    std::lock_guard lock(blockLock_);
    return which == 0 ? blockA_ : blockB_;
}

void DeviceSettings::storeTriggerBlock(int which, const TrigParameterBlock& block)
{
    std::lock_guard lock(blockLock_);
    (which == 0 ? blockA_ : blockB_) = block;
}

// Relaxed atomic access gives a reader on another thread a whole value without taking a lock.
std::uint32_t DeviceSettings::wordsReceived() const
{
    return std::atomic_ref<std::uint32_t>(wordsReceived_).load(std::memory_order_relaxed);
}

// deviceIndex, forceTriggerPending and the pool are left as they are. The depth is taken from
// depthList[0], to match depthIndex 0.
void DeviceSettings::reset()
{
    storeTriggerBlock(0, defaultTriggerBlockA());
    storeTriggerBlock(1, defaultTriggerBlockB());
    triggerDialogSelections = {};
    triggerType = 7;
    thresholdA = 1.5;
    thresholdB = 1.5;
    preTriggerPercent = 50;
    triggerAEnable = 0;
    triggerBEnable = 0;
    triggerLogic = 0;
    rateIndex = kDefaultRateIndex;
    depthIndex = 0;
    std::atomic_ref<std::uint32_t>(wordsReceived_).store(0, std::memory_order_relaxed);
    depth = depthList[0].samples;
    liveLevels = 0;
}

// The index is not range-checked here.
void DeviceSettings::setRate(std::uint16_t index)
{
    rateIndex = index;
    Set_Sample_Rate(deviceIndex, index);
}

// An index out of range changes nothing and returns false. The pre-trigger percent is sent again
// after the new depth.
bool DeviceSettings::setDepth(std::uint16_t index)
{
    if (index >= depthList.size())
        return false;
    depthIndex = index;
    depth = depthList[index].samples;
    Set_SampleDepth(deviceIndex, depth);
    Set_Pre_Tri(deviceIndex, preTriggerPercent);
    return true;
}

// Both thresholds go in one call, so changing one also re-sends the other.
void DeviceSettings::sendThresholds()
{
    Set_PWMV(deviceIndex, thresholdA, thresholdB);
}

void DeviceSettings::sendEnables()
{
    Set_Trig_En(deviceIndex, triggerAEnable, triggerBEnable);
}

void DeviceSettings::setThresholdA(double volts)
{
    thresholdA = clampThreshold(volts);
    sendThresholds();
}

void DeviceSettings::setThresholdB(double volts)
{
    thresholdB = clampThreshold(volts);
    sendThresholds();
}

void DeviceSettings::setPreTrigger(std::uint16_t percent)
{
    preTriggerPercent = percent;
    Set_Pre_Tri(deviceIndex, percent);
}

void DeviceSettings::setTriggerAEnable(std::uint16_t enable)
{
    triggerAEnable = enable;
    sendEnables();
}

void DeviceSettings::setTriggerBEnable(std::uint16_t enable)
{
    triggerBEnable = enable;
    sendEnables();
}

void DeviceSettings::setTriggerLogic(std::uint16_t logic)
{
    triggerLogic = logic;
    Set_Tri_Logic(deviceIndex, logic);
}

void DeviceSettings::setTriggerBlockA(const TrigParameterBlock& block)
{
    storeTriggerBlock(0, block);
    Set_Trig_Parameter(deviceIndex, 0, &block);
}

void DeviceSettings::setTriggerBlockB(const TrigParameterBlock& block)
{
    storeTriggerBlock(1, block);
    Set_Trig_Parameter(deviceIndex, 1, &block);
}

// Both trigger enables are turned off on the device while the stored enables stay. fetchCapture
// sends the stored ones again after the next capture arrives.
void DeviceSettings::forceTrigger()
{
    forceTriggerPending = 1;
    Set_Trig_En(deviceIndex, 0, 0);
}

void DeviceSettings::prepareFetch()
{
    pool_->prepare(depth);
}

// The old raw buffer is dropped first, so a failed allocation or read returns 0 with no buffer
// left. A buffer that failed to fill goes back to the pool through its deleter.
int DeviceSettings::fetchCapture()
{
    rawBuffer_.reset();
    const std::uint32_t count = depth;
    std::shared_ptr<std::uint32_t[]> buffer = pool_->allocate(count);
    if (buffer == nullptr)
        return 0;
    std::uint32_t* words = buffer.get();
    std::atomic_ref<std::uint32_t>(wordsReceived_).store(0, std::memory_order_relaxed);
    if (ReadSrcDataPrivate(deviceIndex, words, count, preTriggerPercent, &wordsReceived_) != 1)
        return 0;
    if (forceTriggerPending) {
        forceTriggerPending = 0;
        sendEnables();
    }
    rawBuffer_ = std::move(buffer);
    return 1;
}

// The raw buffer is left null, so a second call returns null.
std::shared_ptr<const std::uint32_t[]> DeviceSettings::takeRawBuffer()
{
    return std::exchange(rawBuffer_, nullptr);
}
