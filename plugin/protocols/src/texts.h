#pragma once
// Texts that many frames of a decode share (a TAP state's name, a command's
// name): each is kept once in the frames' texts and the rows point at it,
// so a busy capture does not build the same string a million times.
#include "nx/protocols/frame.h"

#include <array>
#include <cstdint>
#include <string>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nx::protocols::detail {

template <std::size_t N>
class SharedTexts {
public:
    // Appends `f` with the text of `key` (made by `make` the first time in `out`).
    template <typename Make>
    Frame& add(Frames& out, Frame f, std::size_t key, Make&& make)
    {
        if (&out != frames_ || out.texts.size() < known_) {
            ids_.fill(0);
            frames_ = &out;
        }
        if (ids_[key] == 0) {
            out.texts.push_back(make());
            ids_[key] = static_cast<std::uint32_t>(out.texts.size());
        }
        known_ = out.texts.size();
        f.text = ids_[key];
        out.rows.push_back(f);
        return out.rows.back();
    }

private:
    std::array<std::uint32_t, N> ids_{};
    const Frames* frames_ = nullptr;
    std::size_t known_ = 0;
};

// Room for `more` texts after those there. A deep decode writes a text for
// hundreds of thousands of rows; the room not yet written is asked for in
// large pages, since faulting it in small ones takes longer than the texts.
inline void reserveTexts(Frames& out, std::size_t more)
{
    out.texts.reserve(out.texts.size() + more);
#if defined(__linux__)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(out.texts.data() + out.texts.size()) + kHuge - 1) & ~(kHuge - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(out.texts.data() + out.texts.capacity()) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#endif
}

} // namespace nx::protocols::detail
