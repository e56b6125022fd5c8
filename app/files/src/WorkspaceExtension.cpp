/*
 * Builds and parses the trailing extension block. encodeExtension writes the mark, the version and
 * a single DECO record, using putLe for little-endian integers. decodeExtension walks the records
 * with Cursor, a bounds-checked reader over a string_view, and hands each DECO payload to
 * decodeDecoders. Decoders collect in a local vector and reach the file only when the whole block
 * parses.
 */
#include "WorkspaceExtension.h"

#include <cstring>

namespace nx::files::detail {
namespace {

constexpr char kMark[6] = {'N', 'X', 'E', 'X', 'T', '\0'};
constexpr std::uint16_t kVersion = 1;
// The text length field is two bytes, so longer specs are cut to 65535 bytes when written.
constexpr std::size_t kMaxText = 0xFFFF;

void putLe(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class Cursor {
public:
    explicit Cursor(std::string_view b) : b_(b) {}
    std::size_t left() const { return b_.size() - pos_; }
    bool get(std::uint64_t& v, int bytes)
    {
        if (left() < static_cast<std::size_t>(bytes))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
        pos_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool take(std::size_t n, std::string_view& out)
    {
        if (left() < n)
            return false;
        out = b_.substr(pos_, n);
        pos_ += n;
        return true;
    }

private:
    std::string_view b_;
    std::size_t pos_ = 0;
};

bool decodeDecoders(std::string_view payload, std::vector<WorkspaceDecoder>& out)
{
    Cursor in(payload);
    std::uint64_t count = 0;
    // Each decoder needs at least 7 bytes (1 + 4 + 2), so a count above left() / 7 cannot fit.
    // With 20 bytes left, at most 2 decoders are allowed.
    if (!in.get(count, 4) || count > in.left() / 7)
        return false;
    out.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        WorkspaceDecoder d;
        std::uint64_t on = 0, color = 0, length = 0;
        std::string_view text;
        if (!in.get(on, 1) || !in.get(color, 4) || !in.get(length, 2) || !in.take(length, text))
            return false;
        d.enabled = on != 0 ? 1 : 0;
        d.color = static_cast<std::uint32_t>(color);
        d.spec = std::string(text);
        out.push_back(std::move(d));
    }
    // Bytes left over after the last decoder count as damage.
    return in.left() == 0;
}

} // namespace

bool hasExtension(const WorkspaceFile& f) { return !f.decoders.empty(); }

std::string encodeExtension(const WorkspaceFile& f)
{
    if (!hasExtension(f))
        return {};
    std::string out(kMark, sizeof kMark);
    putLe(out, kVersion, 2);
    std::string payload;
    putLe(payload, f.decoders.size(), 4);
    for (const WorkspaceDecoder& d : f.decoders) {
        const std::string_view text = std::string_view(d.spec).substr(0, kMaxText);
        putLe(payload, d.enabled != 0 ? 1 : 0, 1);
        putLe(payload, d.color, 4);
        putLe(payload, text.size(), 2);
        payload.append(text);
    }
    out.append("DECO", 4);
    putLe(out, payload.size(), 4);
    out += payload;
    return out;
}

bool decodeExtension(std::string_view bytes, WorkspaceFile& f)
{
    if (bytes.size() < sizeof kMark + 2 || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0)
        return true; // not ours: ignored, as the original layout's readers ignore it
    Cursor in(bytes.substr(sizeof kMark));
    std::uint64_t version = 0;
    // The size check above leaves at least two bytes, so this read cannot fail.
    in.get(version, 2);
    if (version != kVersion)
        return false;
    std::vector<WorkspaceDecoder> decoders;
    while (in.left() != 0) {
        std::string_view tag, payload;
        std::uint64_t length = 0;
        if (!in.take(4, tag) || !in.get(length, 4) || !in.take(length, payload))
            return false;
        // Records with other tags are skipped by their length. decodeDecoders clears its output,
        // so a second DECO record replaces the first.
        if (tag == "DECO" && !decodeDecoders(payload, decoders))
            return false;
    }
    // Reached only when every record parsed; each false return above leaves f.decoders as it was.
    f.decoders = std::move(decoders);
    return true;
}

} // namespace nx::files::detail
