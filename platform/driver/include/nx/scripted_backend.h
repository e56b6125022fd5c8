#pragma once
// A backend for tests. Devices are present or absent by name (changeable at
// any time, to simulate unplugging); each device replies to bulk reads from
// a queue of packets; every open, close, request and pause is recorded in
// order; writes and vendor requests can be made to fail. Pauses are recorded
// instead of slept. All members are thread-safe.
//
// A bulk read takes the next queued packet (an empty packet reads 0 bytes);
// when the queue is empty the read request fails and reports 0 bytes.
// Requests on a handle whose device has been removed fail.
//
// The many-packet read (nx/packet_reads.h) is served once switched on; until
// then it is an unknown request, which fails like any other. It takes queued
// packets one by one, each counting as one bulk read, and stops at a short
// packet.
//
// Every request also moves a model of a high-speed USB bulk pipe on its own
// virtual clock (see PipeModel); pauses move that clock too.
#include "nx/driver.h"
#include "nx/packet_reads.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nx::driver {

// Words with fixed meanings on the bulk-read pipe.
inline constexpr std::uint32_t kStatusStartWord = 0x2B1A037F;
inline constexpr std::uint32_t kDataStartWord = 0x2B1A027F;
inline constexpr std::uint32_t kEndOfWordsWord = 0x4D3C037F;

// A high-speed bulk pipe. A transfer starts once the host has spent
// `transferOverhead` submitting it and the wire is free; its packets move at
// `bytesPerSecond` (each packet, even a short one, takes a full packet's
// time); the host hears of its completion at the end of that microframe. A
// single request is one such transfer, waited for before the next; a
// many-packet read keeps `transfersInFlight` transfers of
// `packetsPerTransfer` packets queued, resubmitting each as it completes.
struct PipeModel {
    double bytesPerSecond = 40e6;
    std::chrono::nanoseconds transferOverhead{20'000};
    std::chrono::nanoseconds microframe{125'000};
    std::size_t packetsPerTransfer = kPacketsPerTransfer;
    int transfersInFlight = kTransfersInFlight;
};

struct ScriptEvent {
    enum class Kind { Open, OpenFailed, Close, Request, Pause };
    Kind kind = Kind::Open;
    std::string device;            // empty for pauses
    std::uint32_t code = 0;        // request code
    std::vector<std::uint8_t> in;  // request input buffer
    std::vector<std::uint8_t> out; // bytes sent (write, vendor data) or returned (read)
    bool ok = false;               // request result
    std::uint32_t returned = 0;    // byte count the request reported
    std::chrono::milliseconds pause{0};
};

class ScriptedBackend final : public Backend {
public:
    // "d7316-N", the name the device library opens for index N.
    static std::string deviceName(unsigned index);

    std::unique_ptr<Device> open(std::string_view name) override;
    void pause(std::chrono::milliseconds ms) override;

    // Presence.
    void setPresent(std::string_view name, bool present);
    void setPresent(unsigned index, bool present) { setPresent(deviceName(index), present); }
    bool isPresent(std::string_view name) const;

    // Replies, per device, in the order they are read.
    void queuePacket(unsigned index, std::vector<std::uint8_t> bytes);
    void queueWords(unsigned index, std::span<const std::uint32_t> words); // one packet
    void queueWords(unsigned index, std::initializer_list<std::uint32_t> words);
    void queueEmptyReads(unsigned index, int count);
    // Any number of words as consecutive packets of at most 512 bytes.
    void queueSplit(unsigned index, std::span<const std::uint32_t> words);
    // A 256-word status block: start word, levels, state, module word,
    // version, then zeros.
    static std::vector<std::uint32_t> statusBlock(std::uint32_t levels, std::uint32_t state,
                                                  std::uint32_t module = 0,
                                                  std::uint32_t version = 0);
    // The same block queued in two full packets.
    void queueStatusBlock(unsigned index, std::uint32_t levels, std::uint32_t state,
                          std::uint32_t module = 0, std::uint32_t version = 0);
    // The data start word followed by `data`, split into 512-byte packets.
    void queueDataReply(unsigned index, std::span<const std::uint32_t> data);
    // A data reply of `count` words made up while it is read, for replies too
    // large to queue (a 64M capture): the start word, then word i is
    // generatedWord(seed, i), in full 512-byte packets.
    void queueGeneratedDataReply(unsigned index, std::uint32_t count, std::uint32_t seed);
    static std::uint32_t generatedWord(std::uint32_t seed, std::uint32_t i);
    std::size_t queuedPackets(unsigned index) const; // a generated reply counts as one
    void clearPackets(unsigned index);

    // Faults, sticky until changed.
    void failWrites(unsigned index, bool fail);            // write request fails, 0 bytes
    void limitWrites(unsigned index, std::uint32_t bytes); // reports at most `bytes` written
    void clearWriteFaults(unsigned index);
    void failVendorRequests(unsigned index, bool fail);
    // The device is unplugged right after its next `reads` bulk reads (the
    // instrument pulled out in the middle of a reply).
    void unplugAfterReads(unsigned index, std::uint64_t reads);
    // Bulk reads this device has answered so far (successful or not).
    std::uint64_t readCount(unsigned index) const;

    // The many-packet read; off by default.
    void servePacketReads(bool on);

    // The pipe model and the time it has counted so far.
    void setPipeModel(const PipeModel& model);
    std::chrono::nanoseconds modelledTime() const;
    void resetModelledTime();

    // Recording every request costs memory per packet; long runs turn it
    // off (counters stay on). On by default.
    void recordEvents(bool on);

    // What happened, in order.
    std::vector<ScriptEvent> events() const;
    std::vector<ScriptEvent> requests() const;          // Request events only
    std::vector<ScriptEvent> requests(std::uint32_t code) const;
    std::vector<std::chrono::milliseconds> pauses() const;
    int openHandles() const; // handles open right now
    void clearEvents();

private:
    friend class ScriptedDevice;
    struct DeviceScript {
        bool present = false;
        struct Packet {
            std::vector<std::uint8_t> bytes;
            std::uint64_t generatedLeft = 0; // > 0: a generated reply, words still to send
            std::uint32_t generatedNext = 0; // its next word index
            std::uint32_t seed = 0;
            bool startSent = false;
        };
        std::deque<Packet> packets;
        std::uint64_t reads = 0;
        std::uint64_t unplugAtRead = UINT64_MAX;
        bool writeFails = false;
        std::uint32_t writeLimit = UINT32_MAX;
        bool vendorFails = false;
    };

    bool request(const std::string& name, std::uint32_t code, const void* in, std::size_t inSize,
                 void* out, std::size_t outSize, std::uint32_t* returned);
    void closed(const std::string& name);
    static std::vector<std::uint8_t> nextPacket(DeviceScript& d); // caller holds mutex_
    // Serves one many-packet read; caller holds mutex_.
    bool readPackets(DeviceScript& d, const void* in, std::size_t inSize, void* out,
                     std::size_t outSize, std::uint32_t& count, ScriptEvent& e);
    // Moves the model clock; caller holds mutex_.
    void modelSingle(std::uint64_t bytes);
    void modelRun(std::uint64_t bytes);
    std::int64_t wireNanos(std::uint64_t packets) const;
    std::int64_t endOfMicroframe(std::int64_t t) const;
    DeviceScript& script(const std::string& name); // caller holds mutex_

    mutable std::mutex mutex_;
    std::map<std::string, DeviceScript, std::less<>> devices_;
    std::vector<ScriptEvent> events_;
    bool recording_ = true;
    bool packetReads_ = false;
    int openHandles_ = 0;
    PipeModel model_;
    std::int64_t modelNow_ = 0; // nanoseconds
};

} // namespace nx::driver
