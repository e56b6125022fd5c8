#pragma once
// The frames of a protocol decoder: what the Decoded Packets table, the
// bands and `nxcli decode` list. A frame names its kind and flags by index
// into its protocol's tables, so every protocol shares one compact row.
#include <nx/decode/frame.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nx::protocols {

struct Frame {
    std::uint64_t value = 0;
    std::uint32_t start = 0; // first sample
    std::uint32_t end = 0;   // last sample
    std::uint32_t flags = 0; // bit i: the protocol's flag i
    std::uint32_t text = 0;  // 0: the value is a number; else 1 + index into Frames::texts
    std::uint8_t kind = 0;   // index into the protocol's kinds
    std::uint8_t bits = 0;   // width of the value, for its hex digits; 0: no value

    bool operator==(const Frame&) const = default;
};

struct Frames {
    std::vector<Frame, nx::decode::FrameAllocator<Frame>> rows;
    std::vector<std::string> texts;

    // A frame whose value is a text.
    Frame& addText(Frame f, std::string text)
    {
        texts.push_back(std::move(text));
        f.text = static_cast<std::uint32_t>(texts.size());
        rows.push_back(f);
        return rows.back();
    }
    std::string_view textOf(const Frame& f) const
    {
        return f.text == 0 || f.text > texts.size() ? std::string_view() : std::string_view(texts[f.text - 1]);
    }
};

// The value as the table shows it: the text, or "0x" and as many upper-case
// hex digits as `bits` needs (at least two); empty without a value.
std::string valueText(const Frames& frames, const Frame& f);

} // namespace nx::protocols
