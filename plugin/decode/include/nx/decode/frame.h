#pragma once
// One decoded frame of a serial line: a start or stop condition, an address
// or a data word, with the sample numbers it spans and what went wrong.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace nx::decode {

enum class FrameKind : std::uint8_t { Start, RepeatedStart, Stop, Address, Data };

// Flags of a frame; several may be set.
enum FrameFlag : std::uint16_t {
    kRead = 1u << 0,          // I2C address with R/W 1
    kWrite = 1u << 1,         // I2C address with R/W 0
    kAck = 1u << 2,           // I2C byte acknowledged (ninth bit low)
    kNack = 1u << 3,          // I2C byte not acknowledged
    kParityError = 1u << 4,   // UART parity bit wrong
    kFramingError = 1u << 5,  // UART stop bit low
    kIncomplete = 1u << 6,    // cut by the end of the capture, a condition or chip select
};

// Parts of a word, for colouring: the positions where they begin.
struct FrameParts {
    // UART: data, parity and stop bits begin here (parity == stop when there
    // is no parity bit). I2C: the data bits begin at `data`, the R/W bit of
    // an address at `parity` (== `stop` for data bytes), the acknowledge
    // bit at `stop`. A part not reached lies past the frame's end.
    std::uint32_t data = 0;
    std::uint32_t parity = 0;
    std::uint32_t stop = 0;

    bool operator==(const FrameParts&) const = default;
};

struct Frame {
    std::uint32_t start = 0; // first sample of the frame
    std::uint32_t end = 0;   // last sample of the frame (start for conditions)
    std::uint32_t value = 0; // the word; an I2C address without its R/W bit
    FrameKind kind = FrameKind::Data;
    std::uint16_t flags = 0;
    FrameParts parts;

    bool operator==(const Frame&) const = default;
};

// Storage of large frame lists on huge pages: on these machines a fresh
// 4 KiB page costs more than decoding the samples it describes.
namespace detail {
void* allocateFrameBytes(std::size_t bytes);
void releaseFrameBytes(void* p) noexcept;
} // namespace detail

template <typename T>
struct FrameAllocator {
    using value_type = T;
    FrameAllocator() = default;
    template <typename U>
    FrameAllocator(const FrameAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(detail::allocateFrameBytes(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { detail::releaseFrameBytes(p); }
    template <typename U>
    bool operator==(const FrameAllocator<U>&) const noexcept
    {
        return true;
    }
};

using Frames = std::vector<Frame, FrameAllocator<Frame>>;

// A decode can be asked to stop; it then returns what it found so far.
struct DecodeControl {
    const volatile std::int32_t* cancel = nullptr; // non-zero: stop
};

// "start", "repeated-start", "stop", "address", "data".
const char* kindText(FrameKind kind);
// Space-separated words in a fixed order: read, write, ACK, NACK,
// parity-error, framing-error, incomplete.
std::string flagsText(std::uint16_t flags);

// Formats of a word's value, in the order of the decoder dialogs' lists.
enum ValueFormat : int { kAscii = 0, kDecimal = 1, kHex = 2, kBinary = 3 };

// The text of a value: ASCII (printable characters as they are, \r \n \t,
// others as \xNN), decimal, hex with as many digits as the word length
// needs, or binary with one digit a bit. An unknown format is hex.
std::string valueText(std::uint32_t value, int format, int bits);

} // namespace nx::decode
