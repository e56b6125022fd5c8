#pragma once
// The reader behind the status and data operations: bulk-reads 512-byte
// packets and stores the words of one reply into the caller's buffer.
#include <cstdint>

namespace nx::devlib {

inline constexpr std::uint32_t kStatusStartWord = 0x2B1A037F;
inline constexpr std::uint32_t kDataStartWord = 0x2B1A027F;
inline constexpr std::uint32_t kEndOfWordsWord = 0x4D3C037F;

struct ReplyRead {
    std::uint32_t startWord = 0;
    std::uint32_t* dest = nullptr;
    std::uint32_t count = 0;
    bool keepStart = false;
    std::uint32_t* progress = nullptr; // optional
    // Reads runs of packets in one request where the backend offers it,
    // never more packets than could still hold stored words.
    bool manyPackets = false;
};

// True when exactly `count` words were stored before five empty reads in a
// row. `dest` holds the words stored so far either way. With many-packet
// reads, a run that arrives short or fails after some of its bytes ends the
// read as failed once those bytes are stored; one that brings nothing at all
// counts as an empty read.
bool readReply(std::uint16_t index, const ReplyRead& read);

} // namespace nx::devlib
