/*
 * Builds the packets of one bulk-read reply, with faults applied in order. Empty reads stall
 * first, then noise words come, then the start word and the payload, all within the word cut.
 * Status replies carry 64 useful words a packet, so the 255 block words after the start word take
 * four packets, each ended by the end-of-words word and zeros. Data replies fill whole packets.
 */
#include "reply.h"

#include <algorithm>
#include <cstring>

namespace nx::sim {

// Any negative cutAfterWords becomes -1, which means no limit.
Reply::Reply(std::uint32_t startWord, std::size_t usefulPerPacket, const Faults& faults)
    : startWord_(startWord), usefulPerPacket_(usefulPerPacket), garbageLeft_(faults.garbageWords),
      emptyReadsLeft_(faults.emptyReads), cutLeft_(faults.cutAfterWords < 0 ? -1 : faults.cutAfterWords)
{
}

Reply Reply::status(const std::array<std::uint32_t, 256>& block, const Faults& faults)
{
    Reply r(kStatusStartWord, 64, faults);
    r.status_ = block;
    r.statusPos_ = 1; // word 0 is the start word
    r.statusEnd_ = block.size();
    return r;
}

Reply Reply::data(SampleStream stream, std::uint64_t count, const Faults& faults)
{
    Reply r(kDataStartWord, kPacketWords, faults);
    r.stream_.emplace(std::move(stream));
    r.streamLeft_ = count;
    return r;
}

std::size_t Reply::payload(std::uint32_t* out, std::size_t max)
{
    if (stream_) {
        // Sends at most streamLeft_ words, and 0 once the count is used up.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(max, streamLeft_));
        stream_->fill(out, n);
        streamLeft_ -= n;
        return n;
    }
    const std::size_t n = std::min(max, statusEnd_ - statusPos_);
    std::memcpy(out, status_.data() + statusPos_, n * sizeof(std::uint32_t));
    statusPos_ += n;
    return n;
}

bool Reply::nextPacket(std::uint32_t* packet)
{
    if (emptyReadsLeft_ > 0) {
        --emptyReadsLeft_;
        return false;
    }
    std::size_t n = 0;
    // Noise is capped at one packet's useful words, so a large garbage count spills over several
    // packets.
    while (n < usefulPerPacket_ && garbageLeft_ > 0) {
        // Noise with bit 31 clear and never a marker word.
        noise_ = noise_ * 1103515245u + 12345u;
        const std::uint32_t w = (noise_ >> 1) | 0x00100000u;
        packet[n++] = (w == startWord_ || w == kEndOfWordsWord) ? 0x00100000u : w;
        --garbageLeft_;
    }
    auto allowed = [this](std::size_t room) {
        // Clamps room to the words the cut still allows. Once cutLeft_ reaches 0, nothing more is
        // sent and the reply stalls.
        return cutLeft_ < 0 ? room : static_cast<std::size_t>(std::min<std::int64_t>(cutLeft_, room));
    };
    if (!startSent_ && n < usefulPerPacket_ && allowed(1) == 1) {
        packet[n++] = startWord_;
        startSent_ = true;
        cutLeft_ -= cutLeft_ > 0 ? 1 : 0;
    }
    if (startSent_) {
        const std::size_t got = payload(packet + n, allowed(usefulPerPacket_ - n));
        n += got;
        if (cutLeft_ > 0) {
            cutLeft_ -= static_cast<std::int64_t>(got);
        }
    }
    if (n == 0) {
        return false;
    }
    // A full packet has no end word. With 300 samples, the packets carry the start word plus 127
    // samples, then 128, then 45 samples followed by the end word and 82 zeros.
    if (n < kPacketWords) {
        packet[n++] = kEndOfWordsWord;
        std::fill(packet + n, packet + kPacketWords, 0u);
    }
    return true;
}

std::size_t Reply::nextPackets(std::uint32_t* out, std::size_t packets)
{
    std::size_t sent = 0;
    while (sent < packets) {
        // Past the start word, with nothing to drop, cut or hold back, a
        // packet is the next kPacketWords samples.
        const bool plain = startSent_ && stream_ && garbageLeft_ == 0 && emptyReadsLeft_ == 0 && cutLeft_ < 0;
        // Only whole packets take this path. With 300 samples left, two packets are filled in one
        // go and nextPacket sends the last 44 with the end word.
        const std::uint64_t whole = plain ? std::min<std::uint64_t>(packets - sent, streamLeft_ / kPacketWords) : 0;
        if (whole > 0) {
            const auto words = static_cast<std::size_t>(whole * kPacketWords);
            stream_->fill(out + sent * kPacketWords, words);
            streamLeft_ -= words;
            sent += static_cast<std::size_t>(whole);
            continue;
        }
        if (!nextPacket(out + sent * kPacketWords)) {
            break;
        }
        ++sent;
    }
    return sent;
}

} // namespace nx::sim
