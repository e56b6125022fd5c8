#include "nx/scripted_backend.h"

#include "scripted_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace nx::driver {

namespace {

std::vector<std::uint8_t> bytesOf(std::span<const std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            bytes[i * 4 + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> copyOf(const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    return p ? std::vector<std::uint8_t>(b, b + n) : std::vector<std::uint8_t>{};
}

} // namespace

std::string ScriptedBackend::deviceName(unsigned index)
{
    char name[16];
    std::snprintf(name, sizeof name, "d7316-%u", index);
    return name;
}

ScriptedBackend::DeviceScript& ScriptedBackend::script(const std::string& name)
{
    return devices_[name];
}

std::unique_ptr<Device> ScriptedBackend::open(std::string_view name)
{
    std::lock_guard lock(mutex_);
    ScriptEvent e;
    e.device = std::string(name);
    auto it = devices_.find(name);
    if (it == devices_.end() || !it->second.present) {
        e.kind = ScriptEvent::Kind::OpenFailed;
        if (recording_)
            events_.push_back(std::move(e));
        return nullptr;
    }
    e.kind = ScriptEvent::Kind::Open;
    if (recording_)
        events_.push_back(e);
    ++openHandles_;
    return std::make_unique<ScriptedDevice>(*this, std::move(e.device));
}

void ScriptedBackend::closed(const std::string& name)
{
    std::lock_guard lock(mutex_);
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Close;
    e.device = name;
    if (recording_)
        events_.push_back(std::move(e));
    --openHandles_;
}

void ScriptedBackend::pause(std::chrono::milliseconds ms)
{
    std::lock_guard lock(mutex_);
    modelNow_ += std::chrono::nanoseconds(ms).count();
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Pause;
    e.pause = ms;
    if (recording_)
        events_.push_back(std::move(e));
}

bool ScriptedBackend::request(const std::string& name, std::uint32_t code, const void* in,
                              std::size_t inSize, void* out, std::size_t outSize,
                              std::uint32_t* returned)
{
    std::lock_guard lock(mutex_);
    DeviceScript& d = script(name);
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Request;
    e.device = name;
    e.code = code;
    e.in = copyOf(in, inSize);
    bool ok = false;
    std::uint32_t count = 0;
    if (!d.present) {
        // Unplugged while open: every request fails.
    } else if (code == kBulkRead) {
        ++d.reads;
        if (d.reads >= d.unplugAtRead) {
            d.present = false; // this read is the last one answered
            d.unplugAtRead = UINT64_MAX;
        }
        if (!d.packets.empty()) {
            std::vector<std::uint8_t> packet = nextPacket(d);
            count = static_cast<std::uint32_t>(std::min(packet.size(), outSize));
            if (count > 0) {
                std::memcpy(out, packet.data(), count);
            }
            if (recording_)
                e.out.assign(packet.begin(), packet.begin() + count);
            ok = true;
        }
        modelSingle(count);
    } else if (code == kBulkReadPackets && packetReads_) {
        ok = readPackets(d, in, inSize, out, outSize, count, e);
    } else if (code == kBulkWrite) {
        e.out = copyOf(out, outSize);
        if (!d.writeFails) {
            count = static_cast<std::uint32_t>(std::min<std::size_t>(outSize, d.writeLimit));
            ok = true;
        }
        modelSingle(count);
    } else if (code == kVendorRequest) {
        e.out = copyOf(out, outSize);
        ok = !d.vendorFails;
        modelSingle(outSize);
    }
    e.ok = ok;
    e.returned = count;
    if (recording_)
        events_.push_back(std::move(e));
    if (returned) {
        *returned = count;
    }
    return ok;
}

bool ScriptedBackend::readPackets(DeviceScript& d, const void* in, std::size_t inSize, void* out,
                                  std::size_t outSize, std::uint32_t& count, ScriptEvent& e)
{
    PacketReadRequest r;
    if (!in || inSize < sizeof r)
        return false;
    std::memcpy(&r, in, sizeof r);
    const std::uint64_t want = std::uint64_t{r.packets} * kPacketBytes;
    if (r.pipe != 1 || want > outSize || want > UINT32_MAX || (want && !out))
        return false;
    auto* dest = static_cast<std::uint8_t*>(out);
    bool whole = true;
    std::uint32_t taken = 0;
    while (taken < r.packets) {
        if (!d.present || d.packets.empty()) {
            whole = false;
            break;
        }
        ++d.reads;
        if (d.reads >= d.unplugAtRead) {
            d.present = false; // this packet is the last one answered
            d.unplugAtRead = UINT64_MAX;
        }
        const std::vector<std::uint8_t> packet = nextPacket(d);
        const std::size_t n = std::min(packet.size(), kPacketBytes);
        if (n > 0)
            std::memcpy(dest + count, packet.data(), n);
        count += static_cast<std::uint32_t>(n);
        ++taken;
        if (n < kPacketBytes) {
            whole = false; // a short packet ends the transfer
            break;
        }
    }
    if (recording_)
        e.out.assign(dest, dest + count);
    modelRun(count);
    return whole;
}

std::int64_t ScriptedBackend::wireNanos(std::uint64_t packets) const
{
    return std::llround(static_cast<double>(std::max<std::uint64_t>(packets, 1)) * kPacketBytes
                        * 1e9 / model_.bytesPerSecond);
}

std::int64_t ScriptedBackend::endOfMicroframe(std::int64_t t) const
{
    const std::int64_t frame = std::max<std::int64_t>(model_.microframe.count(), 1);
    return (t + frame - 1) / frame * frame;
}

void ScriptedBackend::modelSingle(std::uint64_t bytes)
{
    const std::int64_t start = modelNow_ + model_.transferOverhead.count();
    modelNow_ = endOfMicroframe(start + wireNanos((bytes + kPacketBytes - 1) / kPacketBytes));
}

void ScriptedBackend::modelRun(std::uint64_t bytes)
{
    const std::uint64_t packets = (bytes + kPacketBytes - 1) / kPacketBytes;
    const std::uint64_t per = std::max<std::size_t>(model_.packetsPerTransfer, 1);
    const std::uint64_t transfers = std::max<std::uint64_t>((packets + per - 1) / per, 1);
    const std::size_t inFlight = static_cast<std::size_t>(std::max(model_.transfersInFlight, 1));
    const std::int64_t overhead = model_.transferOverhead.count();
    // Completion times of the transfers in flight, by slot.
    std::vector<std::int64_t> done(inFlight, modelNow_);
    std::int64_t wireFree = modelNow_;
    std::int64_t last = modelNow_;
    for (std::uint64_t i = 0; i < transfers; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i % inFlight);
        const std::int64_t submitted = done[slot] + overhead;
        const std::uint64_t n = std::min(per, packets - std::min(packets, i * per));
        const std::int64_t end = std::max(submitted, wireFree) + wireNanos(n);
        wireFree = end;
        done[slot] = endOfMicroframe(end);
        last = std::max(last, done[slot]);
    }
    modelNow_ = last;
}

void ScriptedBackend::servePacketReads(bool on)
{
    std::lock_guard lock(mutex_);
    packetReads_ = on;
}

void ScriptedBackend::setPipeModel(const PipeModel& model)
{
    std::lock_guard lock(mutex_);
    model_ = model;
}

std::chrono::nanoseconds ScriptedBackend::modelledTime() const
{
    std::lock_guard lock(mutex_);
    return std::chrono::nanoseconds(modelNow_);
}

void ScriptedBackend::resetModelledTime()
{
    std::lock_guard lock(mutex_);
    modelNow_ = 0;
}

void ScriptedBackend::setPresent(std::string_view name, bool present)
{
    std::lock_guard lock(mutex_);
    script(std::string(name)).present = present;
}

bool ScriptedBackend::isPresent(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(name);
    return it != devices_.end() && it->second.present;
}

void ScriptedBackend::queuePacket(unsigned index, std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    script(deviceName(index)).packets.push_back({std::move(bytes)});
}

void ScriptedBackend::queueWords(unsigned index, std::span<const std::uint32_t> words)
{
    queuePacket(index, bytesOf(words));
}

void ScriptedBackend::queueWords(unsigned index, std::initializer_list<std::uint32_t> words)
{
    queueWords(index, std::span<const std::uint32_t>(words.begin(), words.size()));
}

void ScriptedBackend::queueEmptyReads(unsigned index, int count)
{
    for (int i = 0; i < count; ++i) {
        queuePacket(index, {});
    }
}

void ScriptedBackend::queueSplit(unsigned index, std::span<const std::uint32_t> words)
{
    constexpr std::size_t perPacket = kPacketBytes / 4;
    for (std::size_t at = 0; at < words.size(); at += perPacket) {
        queueWords(index, words.subspan(at, std::min(perPacket, words.size() - at)));
    }
}

std::vector<std::uint32_t> ScriptedBackend::statusBlock(std::uint32_t levels, std::uint32_t state,
                                                        std::uint32_t module, std::uint32_t version)
{
    std::vector<std::uint32_t> block(256, 0);
    block[0] = kStatusStartWord;
    block[1] = levels;
    block[2] = state;
    block[3] = module;
    block[4] = version;
    return block;
}

void ScriptedBackend::queueStatusBlock(unsigned index, std::uint32_t levels, std::uint32_t state,
                                       std::uint32_t module, std::uint32_t version)
{
    queueSplit(index, statusBlock(levels, state, module, version));
}

void ScriptedBackend::queueDataReply(unsigned index, std::span<const std::uint32_t> data)
{
    std::vector<std::uint32_t> words;
    words.reserve(data.size() + 1);
    words.push_back(kDataStartWord);
    words.insert(words.end(), data.begin(), data.end());
    queueSplit(index, words);
}

std::uint32_t ScriptedBackend::generatedWord(std::uint32_t seed, std::uint32_t i)
{
    std::uint32_t w = (i * 0x9E3779B1u) ^ seed;
    if (w == kDataStartWord || w == kStatusStartWord || w == kEndOfWordsWord)
        w = i; // never one of the marker words
    return w;
}

void ScriptedBackend::queueGeneratedDataReply(unsigned index, std::uint32_t count, std::uint32_t seed)
{
    std::lock_guard lock(mutex_);
    DeviceScript::Packet p;
    p.generatedLeft = std::uint64_t{count} + 1; // the start word too
    p.seed = seed;
    script(deviceName(index)).packets.push_back(std::move(p));
}

std::vector<std::uint8_t> ScriptedBackend::nextPacket(DeviceScript& d)
{
    DeviceScript::Packet& front = d.packets.front();
    if (front.generatedLeft == 0) {
        std::vector<std::uint8_t> bytes = std::move(front.bytes);
        d.packets.pop_front();
        return bytes;
    }
    constexpr std::uint64_t perPacket = kPacketBytes / 4;
    const std::uint64_t n = std::min(perPacket, front.generatedLeft);
    std::vector<std::uint32_t> words;
    words.reserve(n);
    if (!front.startSent) {
        words.push_back(kDataStartWord);
        front.startSent = true;
    }
    while (words.size() < n)
        words.push_back(generatedWord(front.seed, front.generatedNext++));
    front.generatedLeft -= n;
    if (front.generatedLeft == 0)
        d.packets.pop_front();
    return bytesOf(words);
}

void ScriptedBackend::unplugAfterReads(unsigned index, std::uint64_t reads)
{
    std::lock_guard lock(mutex_);
    DeviceScript& d = script(deviceName(index));
    d.unplugAtRead = d.reads + reads;
}

std::uint64_t ScriptedBackend::readCount(unsigned index) const
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceName(index));
    return it == devices_.end() ? 0 : it->second.reads;
}

void ScriptedBackend::recordEvents(bool on)
{
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::size_t ScriptedBackend::queuedPackets(unsigned index) const
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceName(index));
    return it == devices_.end() ? 0 : it->second.packets.size();
}

void ScriptedBackend::clearPackets(unsigned index)
{
    std::lock_guard lock(mutex_);
    script(deviceName(index)).packets.clear();
}

void ScriptedBackend::failWrites(unsigned index, bool fail)
{
    std::lock_guard lock(mutex_);
    script(deviceName(index)).writeFails = fail;
}

void ScriptedBackend::limitWrites(unsigned index, std::uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    script(deviceName(index)).writeLimit = bytes;
}

void ScriptedBackend::clearWriteFaults(unsigned index)
{
    std::lock_guard lock(mutex_);
    DeviceScript& d = script(deviceName(index));
    d.writeFails = false;
    d.writeLimit = UINT32_MAX;
}

void ScriptedBackend::failVendorRequests(unsigned index, bool fail)
{
    std::lock_guard lock(mutex_);
    script(deviceName(index)).vendorFails = fail;
}

std::vector<ScriptEvent> ScriptedBackend::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<ScriptEvent> ScriptedBackend::requests() const
{
    std::lock_guard lock(mutex_);
    std::vector<ScriptEvent> out;
    for (const auto& e : events_) {
        if (e.kind == ScriptEvent::Kind::Request) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<ScriptEvent> ScriptedBackend::requests(std::uint32_t code) const
{
    std::vector<ScriptEvent> out = requests();
    std::erase_if(out, [code](const ScriptEvent& e) { return e.code != code; });
    return out;
}

std::vector<std::chrono::milliseconds> ScriptedBackend::pauses() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> out;
    for (const auto& e : events_) {
        if (e.kind == ScriptEvent::Kind::Pause) {
            out.push_back(e.pause);
        }
    }
    return out;
}

int ScriptedBackend::openHandles() const
{
    std::lock_guard lock(mutex_);
    return openHandles_;
}

void ScriptedBackend::clearEvents()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

} // namespace nx::driver
