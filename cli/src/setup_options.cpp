/*
 * Turns --bus and --name text into BusOption and NameOption records and applies them to a
 * document. Each name is decoded with a strict UTF-8 to UTF-16 conversion and then checked against
 * the length limit. Channel labels go through channelFromLabel, and a bus mask holds one bit per
 * channel index. applyBusesAndNames sets the names first. It then either adds the default bus, or
 * checks the whole bus list and hands it over with one display pass.
 */
#include "setup_options.h"

#include "options.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/setup/bus_edit.h>
#include <nx/setup/bus_list_check.h>
#include <nx/setup/name_text.h>
#include <nx/setup/signal_name_edit.h>

#include <algorithm>

namespace nx::cli {
namespace {

// Strict UTF-8 to UTF-16; false on a malformed sequence.
bool utf16FromUtf8(const std::string& in, std::u16string& out)
{
    // out is cleared at the start so nothing from an earlier call remains. On false it holds only
    // the units decoded before the bad sequence.
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        std::uint32_t cp = 0;
        int extra = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // Every continuation byte must lie inside the string. For example, a lone 0xE2 as the last
        // byte gives i + 2 >= size.
        if (i + extra >= in.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Three- and four-byte overlong forms can only be seen after decoding. For example, E0 80
        // 80 decodes to 0, which is below 0x800.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        // Code points above U+10FFFF and surrogate code points cannot appear in valid UTF-8.
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // Encodes the code point as a surrogate pair. For example, U+1F600 becomes 0xF600 after
        // subtracting 0x10000, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += 1 + extra;
    }
    return true;
}

bool nameText(const std::string& utf8, std::u16string& name, std::string* error)
{
    // Encoding is checked before length, since the limit is counted in UTF-16 code units.
    if (!utf16FromUtf8(utf8, name)) {
        *error = "the name '" + utf8 + "' is not valid UTF-8";
        return false;
    }
    if (!nx::setup::nameFits(name)) {
        *error = "the name '" + utf8 + "' is longer than " + std::to_string(nx::setup::kMaxNameUnits) +
                 " UTF-16 code units (a workspace file cannot keep it)";
        return false;
    }
    return true;
}

std::string stripSpaces(const std::string& s)
{
    // Only spaces and tabs are stripped, and all-blank text gives an empty string.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

bool parseBusOption(const std::string& text, BusOption& bus, std::string* error)
{
    // The last '=' splits the text, so a bus name may itself contain '='. For example, "A=B=A0"
    // names the bus "A=B".
    const auto eq = text.rfind('=');
    if (eq == std::string::npos) {
        *error = "'" + text + "' is not NAME=CH,CH,... (for example Data=A0,A1,A2)";
        return false;
    }
    if (!nameText(text.substr(0, eq), bus.name, error))
        return false;
    // A blank name is refused, but the stored name keeps its leading and trailing spaces.
    if (nx::setup::trimmed(bus.name).empty()) {
        *error = "'" + text + "': a bus needs a name that is not blank";
        return false;
    }
    bus.mask = 0;
    const std::string list = text.substr(eq + 1);
    // A list that is empty or all blanks skips the loop, leaves the mask at 0 and is refused
    // below.
    if (list.find_first_not_of(" \t") != std::string::npos) {
        std::size_t start = 0;
        for (;;) {
            // The missing comma is clamped to the list's size so the last field runs to the end.
            // For example, "A0, A1" gives "A0" and " A1", and the second is stripped to "A1".
            const std::size_t comma = std::min(list.find(',', start), list.size());
            const std::string label = stripSpaces(list.substr(start, comma - start));
            const int ch = channelFromLabel(label);
            if (ch < 0) {
                *error = "'" + text + "': '" + label + "' is not a channel (A0..A15, B0..B15)";
                return false;
            }
            // The channel index is the bit position, so a repeat is found in the mask itself.
            if ((bus.mask >> ch) & 1u) {
                *error = "'" + text + "': channel " + label + " is given twice";
                return false;
            }
            bus.mask |= 1u << ch;
            if (comma == list.size())
                break;
            start = comma + 1;
        }
    }
    if (bus.mask == 0) {
        *error = "'" + text + "': a bus needs at least one channel";
        return false;
    }
    return true;
}

bool addNameOption(std::vector<NameOption>& names, const std::string& text, std::string* error)
{
    // Here the first '=' splits the text, so the name may contain '='. For example, "A0=x=y" names
    // A0 "x=y".
    const auto eq = text.find('=');
    NameOption n;
    // Text without '=' gets -1, so it gets the same message as an unknown label.
    n.channel = eq == std::string::npos ? -1 : channelFromLabel(stripSpaces(text.substr(0, eq)));
    if (n.channel < 0) {
        *error = "'" + text + "' is not CH=TEXT with a channel A0..A15, B0..B15";
        return false;
    }
    // An empty name passes nameText and is kept.
    if (!nameText(text.substr(eq + 1), n.text, error))
        return false;
    // Duplicates are found by channel index, so two labels that map to the same channel are also
    // refused.
    for (const NameOption& other : names) {
        if (other.channel == n.channel) {
            *error = "channel " + stripSpaces(text.substr(0, eq)) + " is named twice";
            return false;
        }
    }
    names.push_back(std::move(n));
    return true;
}

bool applyBusesAndNames(CNXDoc& doc, const std::vector<BusOption>& buses, const std::vector<NameOption>& names,
                        bool defaultBusWhenNone, std::string* error)
{
    // Names are applied before the buses, and a failing name returns before any bus is touched.
    for (const NameOption& n : names) {
        if (!nx::setup::applySignalName(n.channel, n.text)) {
            *error = "a channel name could not be set";
            return false;
        }
    }
    // With no --bus the buses are left alone, except that the default bus is added when asked.
    if (buses.empty()) {
        if (defaultBusWhenNone)
            doc.addDefaultBus();
        return true;
    }
    CNXSignal list;
    for (const BusOption& b : buses)
        nx::setup::appendUserBus(list, b.name, b.mask);
    // The whole list is checked before it is queued, so a refused list never reaches the document.
    if (const nx::setup::BusListCheck check = nx::setup::checkBusList(list); !check) {
        *error = nx::setup::problemMessage(check.problem);
        return false;
    }
    // As Bus Setup's OK: the list goes through pendingBuses and Apply Bus
    // List; one display pass puts it into displayedBuses.
    doc.queueBusList(list);
    // The display pass moves the queued list into displayedBuses at once, so trigger set-up that
    // runs next sees the new buses.
    doc.runDisplayPass();
    return true;
}

} // namespace nx::cli
