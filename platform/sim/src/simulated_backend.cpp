/*
 * Implements a simulated driver backend that holds instruments keyed by a 16-bit index, all
 * sharing one clock and scene. open() parses a device name into an index and wraps the found
 * Instrument in a SimulatedDevice, which routes each control code to the matching Instrument call.
 * plug() and unplug() change the set under a mutex. The query methods return empty results for an
 * absent index. installSimulator builds a backend and hands ownership to the driver layer,
 * returning a plain pointer to it.
 */
#include "nx/sim/simulated_backend.h"

#include "instrument.h"

#include "nx/packet_reads.h"

#include <string>

namespace nx::sim {

namespace {

class SimulatedDevice final : public nx::driver::Device {
public:
    explicit SimulatedDevice(std::shared_ptr<Instrument> instrument) : instrument_(std::move(instrument)) {}

    bool control(std::uint32_t code, const void* in, std::size_t inSize, void* out, std::size_t outSize,
                 std::uint32_t* returned) override
    {
        // Zeroed before dispatch, so unknown codes and failed calls report no bytes unless the
        // instrument sets a count.
        if (returned) {
            *returned = 0;
        }
        switch (code) {
        case nx::driver::kVendorRequest:
            return instrument_->vendorRequest(static_cast<const std::uint8_t*>(in), inSize, out, outSize);
        case nx::driver::kBulkWrite:
            return instrument_->bulkWrite(static_cast<const std::uint8_t*>(out), outSize, returned);
        case nx::driver::kBulkRead:
            return instrument_->bulkRead(out, outSize, returned);
        case nx::driver::kBulkReadPackets:
            return instrument_->bulkReadPackets(in, inSize, out, outSize, returned);
        default:
            return false;
        }
    }

private:
    std::shared_ptr<Instrument> instrument_;
};

// The index of a canonical "d7316-N" name, or -1.
long indexOfName(std::string_view name)
{
    constexpr std::string_view prefix = "d7316-";
    // Accepts only the prefix followed by one to five characters.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 5 || name.substr(0, prefix.size()) != prefix) {
        return -1;
    }
    long v = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
    }
    // Requiring the digits to equal the number's own decimal form rejects leading zeros, so
    // "d7316-7" gives 7 but "d7316-007" gives -1. Values above 65535 are also rejected.
    if (v > 0xFFFF || std::to_string(v) != name.substr(prefix.size())) {
        return -1;
    }
    return v;
}

} // namespace

SimulatedBackend::SimulatedBackend(std::shared_ptr<Clock> clock, std::vector<std::uint16_t> indexes, Scene scene)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()), epoch_(clock_->now()), scene_(scene)
{
    for (auto i : indexes) {
        // Duplicate indexes are harmless, because plug refuses an index already present.
        plug(i);
    }
}

SimulatedBackend::~SimulatedBackend()
{
    // Handles still open elsewhere fail from now on.
    std::lock_guard lock(mutex_);
    for (auto& [i, instrument] : instruments_) {
        instrument->unplug();
    }
}

std::int64_t SimulatedBackend::nowPs() const
{
    return (clock_->now() - epoch_).count() * 1000;
}

std::shared_ptr<Instrument> SimulatedBackend::find(std::uint16_t index) const
{
    std::lock_guard lock(mutex_);
    // Returns a shared_ptr copy, so the instrument stays alive for the caller even if it is
    // unplugged meanwhile.
    auto it = instruments_.find(index);
    return it == instruments_.end() ? nullptr : it->second;
}

std::unique_ptr<nx::driver::Device> SimulatedBackend::open(std::string_view name)
{
    const long index = indexOfName(name);
    if (index < 0) {
        return nullptr;
    }
    // find takes mutex_ itself, so open must not hold it here.
    auto instrument = find(static_cast<std::uint16_t>(index));
    if (!instrument) {
        return nullptr;
    }
    return std::make_unique<SimulatedDevice>(std::move(instrument));
}

void SimulatedBackend::pause(std::chrono::milliseconds ms)
{
    clock_->sleepFor(ms);
}

bool SimulatedBackend::unplug(std::uint16_t index)
{
    std::lock_guard lock(mutex_);
    auto it = instruments_.find(index);
    if (it == instruments_.end()) {
        return false;
    }
    // The instrument is told it is unplugged before it leaves the map, so devices still holding it
    // fail instead of acting on a removed instrument.
    it->second->unplug();
    instruments_.erase(it);
    return true;
}

bool SimulatedBackend::plug(std::uint16_t index)
{
    std::lock_guard lock(mutex_);
    // An index can be plugged only once; plugging it again returns false and keeps the existing
    // instrument.
    if (instruments_.count(index) != 0) {
        return false;
    }
    // The instrument keeps its own hold on the clock, so a handle that
    // outlives the backend stays safe.
    instruments_[index] = std::make_shared<Instrument>(
        [clock = clock_, epoch = epoch_] { return (clock->now() - epoch).count() * 1000; }, scene_);
    return true;
}

bool SimulatedBackend::isPlugged(std::uint16_t index) const
{
    return find(index) != nullptr;
}

std::vector<std::uint16_t> SimulatedBackend::pluggedIndexes() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> out;
    for (const auto& [i, instrument] : instruments_) {
        out.push_back(i);
    }
    return out;
}

std::optional<Image> SimulatedBackend::lastImage(std::uint16_t index) const
{
    auto instrument = find(index);
    return instrument ? instrument->lastImage() : std::nullopt;
}

std::optional<Configuration> SimulatedBackend::lastConfiguration(std::uint16_t index) const
{
    auto image = lastImage(index);
    // The configuration is decoded afresh from the stored image on every call.
    return image ? std::optional(decodeConfiguration(*image)) : std::nullopt;
}

std::optional<CaptureInfo> SimulatedBackend::captureInfo(std::uint16_t index) const
{
    auto instrument = find(index);
    return instrument ? instrument->captureInfo() : std::nullopt;
}

Counters SimulatedBackend::counters(std::uint16_t index) const
{
    auto instrument = find(index);
    return instrument ? instrument->counters() : Counters{};
}

void SimulatedBackend::setFaults(std::uint16_t index, const Faults& faults)
{
    if (auto instrument = find(index)) {
        instrument->setFaults(faults);
    }
}

SimulatedBackend* installSimulator(std::vector<std::uint16_t> indexes, std::shared_ptr<Clock> clock, Scene scene)
{
    auto backend = std::make_unique<SimulatedBackend>(std::move(clock), std::move(indexes), scene);
    SimulatedBackend* raw = backend.get();
    // The driver layer now owns the backend; the returned pointer is valid only while that backend
    // stays installed.
    nx::driver::setBackend(std::move(backend));
    return raw;
}

SimulatedBackend* installSimulator(std::size_t count, std::shared_ptr<Clock> clock, Scene scene)
{
    std::vector<std::uint16_t> indexes;
    // Stops at 65536 indexes, so the 16-bit cast never wraps into duplicates.
    for (std::size_t i = 0; i < count && i <= 0xFFFF; ++i) {
        indexes.push_back(static_cast<std::uint16_t>(i));
    }
    return installSimulator(std::move(indexes), std::move(clock), scene);
}

} // namespace nx::sim
