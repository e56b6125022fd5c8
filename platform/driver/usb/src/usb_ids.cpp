/*
 * Reads the USB vendor:product ids an instrument may have from a text file. Each line has any '#'
 * comment cut off and blanks trimmed, and what is left must be two hex numbers joined by a colon.
 * parseIds keeps each valid id once and records one message per bad line. readIdFile falls back to
 * builtInIds when the file cannot be opened.
 */
#include "nx/usb/usb_ids.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace nx::usb {

namespace {

std::string_view trim(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool parseHex16(std::string_view s, std::uint16_t& value)
{
    // At most four digits keeps the value within 16 bits, so the cast below never truncates:
    // "12345" fails here.
    if (s.empty() || s.size() > 4)
        return false;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // The end check rejects trailing text such as "12g" or "0x12".
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

} // namespace

std::string toText(UsbId id)
{
    // "ffff:ffff" takes nine characters plus the terminator.
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

bool UsbIdList::contains(UsbId id) const
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

UsbIdList builtInIds()
{
    // The EZ-USB controller's default id; an instrument whose firmware
    // reports another one is added in usb-ids.conf. The shipped file holds
    // the same entry.
    return UsbIdList{{UsbId{0x04b4, 0x8613}}, {}};
}

UsbIdList parseIds(std::string_view text)
{
    UsbIdList list;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without '\n' consumes the rest; a trailing '\n' leaves nothing, so no empty
        // extra line is counted.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        UsbId id;
        if (colon == std::string_view::npos || !parseHex16(trim(line.substr(0, colon)), id.vendor)
            || !parseHex16(trim(line.substr(colon + 1)), id.product)) {
            list.errors.push_back("line " + std::to_string(lineNumber) + ": \"" + std::string(line)
                                  + "\" is not a vendor:product pair such as 04b4:8613");
            continue;
        }
        // A repeated id keeps its first position.
        if (!list.contains(id))
            list.ids.push_back(id);
    }
    return list;
}

UsbIdList readIdFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Only a file that cannot be opened falls back; an empty readable file yields no ids.
    if (!in)
        return builtInIds();
    std::ostringstream text;
    text << in.rdbuf();
    return parseIds(text.str());
}

} // namespace nx::usb
