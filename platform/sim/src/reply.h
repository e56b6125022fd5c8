#pragma once
// One reply on the bulk-read pipe, cut into 512-byte packets: optional
// noise, the start word, then the payload (a status block or a sample
// stream). A packet that is not full carries the end-of-words word after
// its last useful word and is padded with zeros.
#include "nx/sim/simulated_backend.h"
#include "sample_stream.h"

#include <array>
#include <optional>

namespace nx::sim {

inline constexpr std::uint32_t kStatusStartWord = 0x2B1A037F;
inline constexpr std::uint32_t kDataStartWord = 0x2B1A027F;
inline constexpr std::uint32_t kEndOfWordsWord = 0x4D3C037F;
inline constexpr std::size_t kPacketWords = 128;

class Reply {
public:
    // A 256-word status block (word 0 is the start word), sent 64 useful
    // words a packet.
    static Reply status(const std::array<std::uint32_t, 256>& block, const Faults& faults);
    // The start word and `count` samples, sent in full packets.
    static Reply data(SampleStream stream, std::uint64_t count, const Faults& faults);

    // Fills one packet of kPacketWords words; false (nothing sent) when the reply has nothing
    // more to send or stalls.
    bool nextPacket(std::uint32_t* packet);
    // Up to `packets` packets into out[0 .. packets × kPacketWords), as that
    // many calls of nextPacket would send them; stops at the first packet
    // nextPacket would not send. Returns the packets sent. Whole packets of
    // samples come from one fill of the stream.
    std::size_t nextPackets(std::uint32_t* out, std::size_t packets);

private:
    Reply(std::uint32_t startWord, std::size_t usefulPerPacket, const Faults& faults);
    std::size_t payload(std::uint32_t* out, std::size_t max);

    std::uint32_t startWord_;
    std::size_t usefulPerPacket_;
    std::uint32_t garbageLeft_;
    std::uint32_t emptyReadsLeft_;
    std::int64_t cutLeft_; // words still allowed, -1 without limit
    bool startSent_ = false;
    std::uint32_t noise_ = 0x13579BDF;
    std::array<std::uint32_t, 256> status_{};
    std::size_t statusPos_ = 0;
    std::size_t statusEnd_ = 0;
    std::optional<SampleStream> stream_;
    std::uint64_t streamLeft_ = 0;
};

} // namespace nx::sim
