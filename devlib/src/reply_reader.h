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
};

// True when exactly `count` words were stored before five empty reads in a
// row. `dest` holds the words stored so far either way.
bool readReply(std::uint16_t index, const ReplyRead& read);

} // namespace nx::devlib
