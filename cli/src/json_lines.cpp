/*
 * Produces JSON Lines for decoded tables. A JsonObject starts as "{", and each member adds its key
 * (after a comma once the body holds anything) and a value escaped by jsonString; line() closes
 * the object. writeFrameJsonl and writePacketJsonl walk the table rows, or a given list of row
 * numbers, and build one object per row. valueField decides whether the value cell becomes a JSON
 * number or a text. Both writers stop at the first stream failure and return the stream's state.
 */
#include "json_lines.h"

#include <nx/acquisition/SettingsTables.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nx::cli {
namespace {

using nx::decoders::PacketTable;

// The number a value cell stands for: a frame's own value, or the "0x..."
// a framework decoder shows for a number. False for texts and empty cells.
bool cellNumber(const PacketTable& table, std::size_t row, std::uint64_t& value)
{
    // A plain frame row gives a number only for Address and Data frames, taken straight from the
    // frame.
    if (!table.isProtocolRow(row)) {
        const nx::decode::Frame& f = table.frame(row);
        if (f.kind != nx::decode::FrameKind::Address && f.kind != nx::decode::FrameKind::Data)
            return false;
        value = f.value;
        return true;
    }
    const std::string t = table.text(row, nx::decoders::kValueColumn, nx::decoders::kLineFormat);
    // Needs "0x" and at least one more character. from_chars reads no prefix, so the digits are
    // parsed from index 2 and must fill the rest of the text. "0x1F" gives 31, while "0x", "0x1G"
    // and a value too wide for 64 bits all give false.
    if (t.size() < 3 || t[0] != '0' || t[1] != 'x')
        return false;
    const auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), value, 16);
    return ec == std::errc() && end == t.data() + t.size();
}

void valueField(JsonObject& o, const PacketTable& table, std::size_t row, int format)
{
    // A line's own format (the I2C, UART and SPI lines may show characters).
    const int shown = format == nx::decoders::kLineFormat && !table.isProtocolRow(row) ? table.line(row).format : format;
    std::uint64_t v = 0;
    if (shown != nx::decode::kAscii && cellNumber(table, row, v)) {
        o.number("value", v);
        return;
    }
    // Either an ASCII view or a cell that is not a plain number; an empty cell becomes null.
    o.textOrNull("value", table.text(row, nx::decoders::kValueColumn, format));
}

} // namespace

std::string jsonString(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04X", u);
                out += buf;
            } else {
                out += c; // UTF-8 passes through
            }
        }
    }
    return out + '"';
}

void JsonObject::key(std::string_view name)
{
    // body_ starts as "{", so a length above one means a member is already written and needs a
    // comma first. Every member method goes through key for this.
    if (body_.size() > 1)
        body_ += ',';
    body_ += jsonString(name);
    body_ += ':';
}

JsonObject& JsonObject::text(std::string_view k, std::string_view value)
{
    key(k);
    body_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::textOrNull(std::string_view k, std::string_view value)
{
    return value.empty() ? null(k) : text(k, value);
}

JsonObject& JsonObject::number(std::string_view k, std::int64_t value)
{
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view k, std::uint64_t value)
{
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view k, double value)
{
    // NaN and infinities have no JSON form, so they become null.
    if (!std::isfinite(value))
        return null(k);
    key(k);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value); // shortest text that reads back the same
    body_.append(buf, r.ptr);
    return *this;
}

JsonObject& JsonObject::null(std::string_view k)
{
    key(k);
    body_ += "null";
    return *this;
}

JsonObject& JsonObject::words(std::string_view k, std::string_view spaced)
{
    key(k);
    body_ += '[';
    bool first = true;
    std::size_t pos = 0;
    // Splits at single spaces and skips empty pieces, so "a  b " gives ["a","b"]. When no space is
    // left, find returns npos and min clamps end to the size; pos then passes the size and ends
    // the loop.
    while (pos < spaced.size()) {
        const std::size_t end = std::min(spaced.find(' ', pos), spaced.size());
        if (end > pos) {
            if (!first)
                body_ += ',';
            body_ += jsonString(spaced.substr(pos, end - pos));
            first = false;
        }
        pos = end + 1;
    }
    body_ += ']';
    return *this;
}

bool writeFrameJsonl(std::ostream& out, const PacketTable& table, const std::vector<std::uint32_t>* rows)
{
    using namespace nx::decoders;
    const std::size_t n = rows != nullptr ? rows->size() : table.size();
    for (std::size_t i = 0; i < n && out; ++i) {
        // A given entry is used directly as the table row number.
        const std::size_t r = rows != nullptr ? (*rows)[i] : i;
        JsonObject o;
        o.number("start", std::uint64_t{table.start(r)})
            .number("end", std::uint64_t{table.end(r)})
            .text("decoder", table.line(r).name)
            .textOrNull("kind", table.text(r, kKindColumn));
        // The frame list always shows values in each line's own format.
        valueField(o, table, r, kLineFormat);
        o.words("flags", table.text(r, kFlagsColumn));
        out << o.line();
    }
    return static_cast<bool>(out);
}

bool writePacketJsonl(std::ostream& out, const PacketTable& table, const std::vector<std::uint32_t>* rows,
                      int format, std::int32_t rateIndex, std::uint32_t triggerSample)
{
    using namespace nx::decoders;
    const auto rate = static_cast<unsigned>(rateIndex);
    // The sign is tested before the unsigned index is handed to isExternalClock. Time is computed
    // in doubles so samples before the trigger come out negative. For example, sample 900 with
    // trigger 1000 and a 1e-6 s period gives -0.0001 s.
    const bool timed = rateIndex >= 0 && !isExternalClock(rate);
    const std::size_t n = rows != nullptr ? rows->size() : table.size();
    for (std::size_t i = 0; i < n && out; ++i) {
        const std::size_t r = rows != nullptr ? (*rows)[i] : i;
        const std::uint32_t sample = table.start(r);
        JsonObject o;
        if (timed)
            o.number("time", (static_cast<double>(sample) - static_cast<double>(triggerSample)) * samplePeriod(rate));
        else
            o.null("time");
        o.number("sample", std::uint64_t{sample})
            .text("decoder", table.text(r, kDecoderColumn))
            .text("line", table.text(r, kLineColumn))
            .textOrNull("kind", table.text(r, kKindColumn));
        valueField(o, table, r, format);
        // Unlike the frame list, flags are taken in the requested format.
        o.words("flags", table.text(r, kFlagsColumn, format));
        out << o.line();
    }
    return static_cast<bool>(out);
}

} // namespace nx::cli
