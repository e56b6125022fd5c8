/*
 * Supplies the raw memory behind frame lists and the text forms of a frame's kind, flags and
 * value. Allocations of 2 MiB or more are rounded up and aligned to 2 MiB, so the kernel may back
 * them with huge pages.
 */
#include "nx/decode/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

namespace nx::decode {

namespace detail {

void* allocateFrameBytes(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    void* p = nullptr;
    if (bytes < kHugePage) {
        // A zero-byte request asks malloc for 1 byte.
        p = std::malloc(bytes == 0 ? 1 : bytes);
    } else {
        // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
        if (p != nullptr) {
            madvise(p, rounded, MADV_HUGEPAGE); // advice only
        }
    }
    // A null from either allocator throws, so callers never see a null pointer.
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void releaseFrameBytes(void* p) noexcept
{
    // free releases blocks from both malloc and aligned_alloc.
    std::free(p);
}

} // namespace detail

const char* kindText(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Start: return "start";
    case FrameKind::RepeatedStart: return "repeated-start";
    case FrameKind::Stop: return "stop";
    case FrameKind::Address: return "address";
    case FrameKind::Data: return "data";
    }
    // A kind value outside the enum also prints as "data".
    return "data";
}

std::string flagsText(std::uint16_t flags)
{
    // Words appear in table order whatever the bit order; kWrite | kAck gives "write ACK", and no
    // flags give "".
    static constexpr struct {
        std::uint16_t flag;
        const char* word;
    } kWords[] = {{kRead, "read"},
                  {kWrite, "write"},
                  {kAck, "ACK"},
                  {kNack, "NACK"},
                  {kParityError, "parity-error"},
                  {kFramingError, "framing-error"},
                  {kIncomplete, "incomplete"}};
    std::string out;
    for (const auto& w : kWords) {
        if ((flags & w.flag) != 0) {
            if (!out.empty()) {
                out += ' ';
            }
            out += w.word;
        }
    }
    return out;
}

std::string valueText(std::uint32_t value, int format, int bits)
{
    // Clamping keeps the binary text within buf: 32 digits at most.
    bits = std::clamp(bits, 1, 32);
    char buf[40];
    switch (format) {
    case kDecimal:
        std::snprintf(buf, sizeof buf, "%u", value);
        return buf;
    case kAscii:
        // Printable ASCII is shown as the character itself.
        if (value >= 0x20 && value <= 0x7E)
            return std::string(1, static_cast<char>(value));
        switch (value) {
        case 0x0D: return "\\r";
        case 0x0A: return "\\n";
        case 0x09: return "\\t";
        default: break;
        }
        std::snprintf(buf, sizeof buf, "\\x%02X", value);
        return buf;
    case kBinary:
        // Most significant of the low `bits` bits first: value 5 with 4 bits gives "0101".
        for (int b = 0; b < bits; ++b)
            buf[b] = ((value >> (bits - 1 - b)) & 1u) != 0 ? '1' : '0';
        return std::string(buf, static_cast<std::size_t>(bits));
    default:
        // One hex digit per started nibble: 9 bits with value 0x1F gives "01F".
        std::snprintf(buf, sizeof buf, "%0*X", (bits + 3) / 4, value);
        return buf;
    }
}

} // namespace nx::decode
