/*
 * Plays the instrument's side of the driver requests. bulkWrite accepts a full-size image starting
 * 0x7F 0x01 and passes it to frame, which dispatches on the big-endian command in bytes 82 and 83.
 * A configuration arms a new Capture at the present time, while status and data requests build a
 * Reply that bulkRead or bulkReadPackets then drain packet by packet. Each accepted write first
 * drops the pending reply, so reads answer only the latest request. Shared state is guarded by
 * mutex_.
 */
#include "instrument.h"

#include "nx/packet_reads.h"

#include <cstring>

namespace nx::sim {

namespace {

// Thresholds before the first configuration arrives.
constexpr double kPowerOnThreshold = 1.5;

constexpr std::uint8_t kVendorRequestCode = 0xB3;

} // namespace

Instrument::Instrument(std::function<std::int64_t()> now, Scene scene) : now_(std::move(now)), scene_(scene) {}

bool Instrument::vendorRequest(const std::uint8_t* header, std::size_t headerSize, const void* data,
                               std::size_t dataSize)
{
    // These checks run before the lock, so a rejected request is not counted.
    if (!plugged_ || header == nullptr || headerSize < 10 || data == nullptr || dataSize < 10) {
        return false;
    }
    std::lock_guard lock(mutex_);
    ++counters_.vendorRequests;
    return header[4] == kVendorRequestCode;
}

bool Instrument::bulkWrite(const std::uint8_t* bytes, std::size_t size, std::uint32_t* written)
{
    // written is cleared first so that every failing path reports zero bytes.
    if (written) {
        *written = 0;
    }
    if (!plugged_ || bytes == nullptr) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // A refused write fails before the pending reply is dropped, so a reply already queued can
    // still be read.
    if (faults_.refuseWrites) {
        return false;
    }
    // Whatever was left of the previous reply is dropped.
    reply_.reset();
    // Writes of the wrong size or prefix are only counted. They still clear the reply and report
    // all bytes as written.
    if (size == kImageBytes && bytes[0] == 0x7F && bytes[1] == 0x01) {
        Image image;
        std::memcpy(image.data(), bytes, kImageBytes);
        frame(image);
    } else {
        ++counters_.otherWrites;
    }
    if (written) {
        *written = static_cast<std::uint32_t>(size);
    }
    return true;
}

void Instrument::frame(const Image& image)
{
    const std::int64_t now = now_();
    // Bytes 0x1A at 82 and 0x2B at 83 give code 0x1A2B.
    const unsigned code = unsigned(image[82]) << 8 | image[83];
    switch (code) {
    case 0x1A2B: // configuration: keep it and arm a new capture
        ++counters_.configurations;
        image_ = image;
        config_ = decodeConfiguration(image);
        // A new configuration replaces any earlier capture, and the new one starts from the
        // present time.
        capture_ = std::make_unique<Capture>(*config_, now, scene_);
        break;
    case 0x3A4B:
        ++counters_.statusRequests;
        reply_ = Reply::status(statusBlock(now), faults_);
        break;
    case 0x5A6B:
        ++counters_.dataRequests;
        if (capture_) {
            capture_->advance(now, kSearchSamplesPerRequest);
            // No reply is built until the capture is complete. Since bulkWrite already cleared the
            // old reply, a read that follows fails.
            if (capture_->state(now) >= 2) {
                reply_ = Reply::data(capture_->data(), capture_->config().depth, faults_);
            }
        }
        break;
    case 0xBACB:
        ++counters_.syncOutputs;
        break;
    case 0x9AAB: // erase: the capture and its data are gone until the next arm
        ++counters_.erases;
        // config_ is kept, so status blocks still carry its thresholds and module data, while word
        // 2 stays 0.
        capture_.reset();
        break;
    default:
        ++counters_.otherWrites;
        break;
    }
}

std::array<std::uint32_t, 256> Instrument::statusBlock(std::int64_t now)
{
    std::array<std::uint32_t, 256> block{};
    const double thA = config_ ? config_->thresholdA : kPowerOnThreshold;
    const double thB = config_ ? config_->thresholdB : kPowerOnThreshold;
    block[0] = kStatusStartWord;
    block[1] = readLevels(scene_, now, thA, thB);
    if (capture_) {
        // Polling status also moves the trigger search on, within the same per-request budget as a
        // data request.
        capture_->advance(now, kSearchSamplesPerRequest);
        block[2] = capture_->state(now);
    }
    block[3] = config_ ? config_->moduleData : 0;
    block[4] = kFirmwareVersion;
    return block;
}

bool Instrument::bulkRead(void* out, std::size_t outSize, std::uint32_t* returned)
{
    if (returned) {
        *returned = 0;
    }
    // The buffer must hold one whole packet of kPacketWords words, which is 512 bytes.
    if (!plugged_ || out == nullptr || outSize < kPacketWords * 4) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!reply_) {
        return false;
    }
    // Straight into the caller's buffer when it is word-aligned.
    const bool aligned = reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) == 0;
    alignas(64) std::uint32_t local[kPacketWords];
    std::uint32_t* packet = aligned ? static_cast<std::uint32_t*>(out) : local;
    // On a stall or an exhausted reply, nothing is copied and returned stays 0.
    if (!reply_->nextPacket(packet)) {
        return false;
    }
    ++counters_.packetsSent;
    if (!aligned) {
        std::memcpy(out, local, sizeof local);
    }
    if (returned) {
        *returned = sizeof local;
    }
    return true;
}

bool Instrument::bulkReadPackets(const void* in, std::size_t inSize, void* out, std::size_t outSize,
                                 std::uint32_t* returned)
{
    if (returned) {
        *returned = 0;
    }
    nx::driver::PacketReadRequest request;
    if (!plugged_ || in == nullptr || inSize < sizeof request) {
        return false;
    }
    std::memcpy(&request, in, sizeof request);
    // Computed in 64 bits so a large packet count cannot wrap; for example, 4 packets want 2048
    // bytes.
    const std::uint64_t want = std::uint64_t{request.packets} * kPacketWords * 4;
    // The UINT32_MAX bound keeps the byte count reported through returned in range.
    if (request.pipe != 1 || want > outSize || want > UINT32_MAX || (want > 0 && out == nullptr)) {
        return false;
    }
    // A zero-packet read succeeds without taking the lock or needing a reply.
    if (want == 0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!reply_) {
        return false;
    }
    std::size_t sent = 0;
    if (reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) == 0) {
        // Aligned output lets whole sample packets be filled in directly; otherwise each packet
        // goes through local first.
        sent = reply_->nextPackets(static_cast<std::uint32_t*>(out), request.packets);
    } else {
        alignas(64) std::uint32_t local[kPacketWords];
        auto* bytes = static_cast<unsigned char*>(out);
        while (sent < request.packets && reply_->nextPacket(local)) {
            std::memcpy(bytes + sent * sizeof local, local, sizeof local);
            ++sent;
        }
    }
    counters_.packetsSent += sent;
    if (returned) {
        *returned = static_cast<std::uint32_t>(sent * kPacketWords * 4);
    }
    // A short read returns false but still reports the bytes of the packets that were sent.
    return sent == request.packets;
}

std::optional<Image> Instrument::lastImage() const
{
    std::lock_guard lock(mutex_);
    return image_;
}

std::optional<CaptureInfo> Instrument::captureInfo() const
{
    std::lock_guard lock(mutex_);
    if (!capture_) {
        return std::nullopt;
    }
    CaptureInfo info;
    // The state is read at the present time without advancing the trigger search.
    info.state = capture_->state(now_());
    info.triggered = capture_->triggered();
    info.triggerSample = capture_->triggerSample();
    info.searchedTo = capture_->searchedTo();
    info.firstSamplePs = capture_->firstSamplePs();
    info.periodPs = capture_->periodPs();
    info.depth = capture_->config().depth;
    info.preTrigger = capture_->config().preTrigger;
    return info;
}

Counters Instrument::counters() const
{
    std::lock_guard lock(mutex_);
    return counters_;
}

void Instrument::setFaults(const Faults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

} // namespace nx::sim
