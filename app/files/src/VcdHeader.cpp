/*
 * Parses the declaration section of a value change dump and decides which capture channel each bit
 * feeds. readVcdHeader reads one $keyword at a time with its words up to $end, and turns
 * $timescale, $var and the rate and trigger comments into the VcdHeader. It stops right after
 * "$enddefinitions $end", leaving the tokens at the first value change. mapVcdSignals then expands
 * each non-real variable into bits, matches bits to channels by name, and hands out the rest in
 * row order. It stores the result per bit in the variables, shared by variables with the same
 * identifier. Errors come back as text prefixed with the current line.
 */
#include "VcdHeader.h"

#include "nx/files/VcdExport.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <charconv>
#include <cmath>

namespace nx::files {
namespace {

std::string at(const VcdTokens& t, const std::string& message)
{
    return "line " + std::to_string(t.line()) + ": " + message;
}

std::string shown(std::string_view s)
{
    std::string q = "'";
    // Quotes at most 40 characters, shows non-printable bytes as '?', and marks cut text with
    // "...".
    for (char ch : s.substr(0, 40))
        q += (static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F) ? ch : '?';
    return q + (s.size() > 40 ? "...'" : "'");
}

// The words up to "$end", at most `limit` of them.
std::optional<std::string> wordsToEnd(VcdTokens& t, const char* keyword, std::vector<std::string>& words,
                                      std::size_t limit)
{
    words.clear();
    std::string_view w;
    for (;;) {
        switch (t.next(w)) {
        case VcdTokens::Result::Word:
            break;
        case VcdTokens::Result::End:
            return at(t, std::string("the file ends inside ") + keyword);
        case VcdTokens::Result::TooLong:
            return at(t, "a word longer than 4 KiB");
        case VcdTokens::Result::Failed:
            return at(t, "cannot read: " + t.error());
        }
        if (w == "$end")
            return std::nullopt;
        // Declarations other than comments, dates and versions hold only a few words, so reaching
        // the limit is reported as a missing $end rather than read on.
        if (words.size() >= limit)
            return at(t, std::string(keyword) + " without its $end");
        words.emplace_back(w);
    }
}

template <typename T>
bool parseNumber(std::string_view s, T& out)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be the number: empty text or trailing characters, as in "12a", fail.
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::optional<std::string> timescale(VcdTokens& t, const std::vector<std::string>& words, VcdHeader& h)
{
    std::string joined;
    // Words are joined without spaces, so "1 ns" and "1ns" read the same.
    for (const auto& w : words)
        joined += w;
    std::size_t digits = 0;
    while (digits < joined.size() && joined[digits] >= '0' && joined[digits] <= '9')
        ++digits;
    const std::string number = joined.substr(0, digits);
    const std::string unit = joined.substr(digits);
    static const char* const units[] = {"s", "ms", "us", "ns", "ps", "fs"};
    int exponent = -1;
    for (int i = 0; i < 6; ++i)
        if (unit == units[i])
            exponent = 3 * i;
    if ((number != "1" && number != "10" && number != "100") || exponent < 0)
        return at(t, "timescale " + shown(joined) + " is not 1, 10 or 100 of s, ms, us, ns, ps or fs");
    // The unit's index gives the exponent. For "10 us" the number is 10 and the unit index is 2,
    // so the exponent is 6 and unitSeconds is 10 × 10^-6 = 1e-5.
    h.unitSeconds = std::stold(number) * std::pow(10.0L, -exponent);
    h.timescaleSeen = true;
    return std::nullopt;
}

void comment(const std::vector<std::string>& words, VcdHeader& h)
{
    std::string joined;
    for (const auto& w : words)
        joined += (joined.empty() ? "" : " ") + w;
    if (joined.rfind("rate ", 0) == 0) {
        const std::string label = joined.substr(5);
        for (int i = 0; i < kRateCount; ++i)
            if (label == rateList[static_cast<std::size_t>(i)].label)
                h.rateIndex = i;
    } else if (joined.rfind("trigger sample ", 0) == 0) {
        long long n = 0;
        // Offset 15 skips "trigger sample "; a negative or malformed number is ignored.
        if (parseNumber(std::string_view(joined).substr(15), n) && n >= 0)
            h.trigger = n;
    }
}

// "[7:0]" or "[3]" into msb and lsb.
bool parseRange(std::string_view r, int& msb, int& lsb)
{
    // Text shorter than three characters cannot hold brackets and a number.
    if (r.size() < 3 || r.front() != '[' || r.back() != ']')
        return false;
    r = r.substr(1, r.size() - 2);
    const std::size_t colon = r.find(':');
    if (colon == std::string_view::npos)
        return parseNumber(r, msb) && (lsb = msb, true);
    return parseNumber(r.substr(0, colon), msb) && parseNumber(r.substr(colon + 1), lsb);
}

std::optional<std::string> variable(VcdTokens& t, const std::vector<std::string>& words, VcdHeader& h)
{
    // The words are type, size, identifier and reference, with an optional fifth word for the
    // range.
    if (words.size() < 4)
        return at(t, "$var needs a type, a size, an identifier and a name");
    if (h.vars.size() >= kMaxVcdVars)
        return at(t, "more than 65536 variables");
    VcdVar v;
    const std::string& type = words[0];
    // These types carry no levels. Only they may declare 0 bits, and they get no channel slots.
    v.real = type == "real" || type == "realtime" || type == "event" || type == "string";
    if (!parseNumber(std::string_view(words[1]), v.size) || v.size < 0 || v.size > kMaxVcdVectorBits)
        return at(t, "variable size " + shown(words[1]) + " is not 0..4096");
    if (v.size == 0 && !v.real)
        return at(t, "a variable of 0 bits");
    v.id = words[2];
    v.ref = words[3];
    std::string range = words.size() > 4 ? words[4] : std::string();
    if (range.empty()) {
        // Without a range word, a reference such as "data[7:0]" is split into name and range; a
        // reference starting with '[' stays whole.
        const std::size_t open = v.ref.find('[');
        if (open != std::string::npos && open > 0 && v.ref.back() == ']') {
            range = v.ref.substr(open);
            v.ref.resize(open);
        }
    }
    if (!range.empty()) {
        // The range must cover exactly size bits. Size 8 with [7:0] gives |7 − 0| + 1 = 8 and is
        // kept; size 4 with [7:0] is not.
        if (!parseRange(range, v.msb, v.lsb) || std::abs(static_cast<long long>(v.msb) - v.lsb) + 1 != v.size)
            v.ref += range; // a range that does not describe the bits stays part of the name
        else
            v.ranged = true;
    }
    if (!v.ranged) {
        // Unranged bits are numbered size−1 down to 0.
        v.msb = v.size - 1;
        v.lsb = 0;
    }
    v.channel.assign(v.real ? 0 : static_cast<std::size_t>(v.size), -1);
    // varsOfId lists the variables of an identifier in declaration order; the first is the one the
    // body walk updates.
    h.varsOfId[v.id].push_back(static_cast<int>(h.vars.size()));
    h.vars.push_back(std::move(v));
    return std::nullopt;
}

std::string bitName(const VcdVar& v, int k)
{
    if (v.size == 1 && !v.ranged)
        return v.ref;
    // k counts from the least significant end: with [7:0], bit 2 is "d[2]"; with [0:7], bit 0 is
    // "d[7]".
    const int index = v.msb >= v.lsb ? v.lsb + k : v.lsb - k;
    return v.ref + "[" + std::to_string(index) + "]";
}

bool sameIgnoringCase(std::string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; every other unit must match exactly.
        const char16_t x = (a[i] >= 'a' && a[i] <= 'z') ? a[i] - 32 : static_cast<unsigned char>(a[i]);
        const char16_t y = (b[i] >= u'a' && b[i] <= u'z') ? b[i] - 32 : b[i];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> readVcdHeader(VcdTokens& t, VcdHeader& h)
{
    std::vector<std::string> words;
    std::string_view w;
    for (;;) {
        switch (t.next(w)) {
        case VcdTokens::Result::Word:
            break;
        case VcdTokens::Result::End:
            return at(t, "the file ends before $enddefinitions");
        case VcdTokens::Result::TooLong:
            return at(t, "a word longer than 4 KiB");
        case VcdTokens::Result::Failed:
            return at(t, "cannot read: " + t.error());
        }
        // Outside a declaration, every word must be a keyword.
        if (w.empty() || w[0] != '$')
            return at(t, "expected a declaration keyword, found " + shown(w));
        const std::string keyword(w);
        // Free-text declarations may run to 4096 words, the others to 16.
        const std::size_t limit = keyword == "$comment" || keyword == "$date" || keyword == "$version" ? 4096 : 16;
        if (auto e = wordsToEnd(t, keyword.c_str(), words, limit))
            return e;
        // wordsToEnd has already consumed this $end, so the tokens now stand at the first word of
        // the body.
        if (keyword == "$enddefinitions")
            return std::nullopt;
        // A later $timescale replaces an earlier one.
        if (keyword == "$timescale") {
            if (auto e = timescale(t, words, h))
                return e;
        } else if (keyword == "$var") {
            if (auto e = variable(t, words, h))
                return e;
        } else if (keyword == "$comment") {
            comment(words, h);
        }
        // $date, $version, $scope, $upscope and unknown declarations carry nothing we use.
    }
}

void mapVcdSignals(VcdHeader& h, const std::array<std::u16string, 32>& channelNames,
                   std::vector<VcdSignalMapping>& signals, std::vector<std::string>& warnings)
{
    struct Bit {
        int var, k;
        std::string name;
    };
    std::vector<Bit> bits;
    std::unordered_map<std::string, int> firstOfId; // variables sharing an identifier are one signal
    for (int vi = 0; vi < static_cast<int>(h.vars.size()); ++vi) {
        const VcdVar& v = h.vars[static_cast<std::size_t>(vi)];
        // Real variables, and variables repeating an identifier, add no bits; the repeats take the
        // first variable's channels at the end.
        if (v.real || !firstOfId.emplace(v.id, vi).second)
            continue;
        for (int k = 0; k < v.size; ++k) {
            // At most kMaxVcdVars bits are considered; further bits get no channel and no mapping
            // entry.
            if (bits.size() >= kMaxVcdVars)
                break;
            bits.push_back(Bit{vi, k, bitName(v, k)});
        }
    }
    std::array<std::string, 32> wire;
    // Wire names are built as writeVcd builds them, so an exported dump maps back. With no channel
    // names, bit A0 matches channel 0's wire name A0.
    for (int ch = 0; ch < 32; ++ch)
        wire[ch] = vcdWireName(channelNames[ch], ch);

    std::vector<int> channelOf(bits.size(), -1);
    std::vector<bool> byName(bits.size(), false);
    std::uint32_t taken = 0;
    for (std::size_t b = 0; b < bits.size(); ++b) {
        // First pass: a bit takes the lowest free channel whose wire name equals its name exactly,
        // or whose label matches it ignoring case. Each channel is taken once, so a repeated name
        // is left for the second pass.
        for (int ch = 0; ch < 32 && channelOf[b] < 0; ++ch) {
            if (taken & (1u << ch))
                continue;
            if (bits[b].name == wire[ch] || sameIgnoringCase(bits[b].name, channelLabel(ch))) {
                channelOf[b] = ch;
                byName[b] = true;
                taken |= 1u << ch;
            }
        }
    }
    int row = 0;
    int left = 0;
    for (std::size_t b = 0; b < bits.size(); ++b) {
        if (channelOf[b] >= 0)
            continue;
        // Second pass: unmatched bits take free channels in channelOfRow order. row only moves
        // forward, because channels skipped as taken stay taken.
        while (row < 32 && (taken & (1u << channelOfRow[row])))
            ++row;
        if (row == 32) {
            // Once every channel is taken, the remaining bits keep -1 and are counted for the
            // warning.
            ++left;
            continue;
        }
        channelOf[b] = channelOfRow[row];
        taken |= 1u << channelOf[b];
    }
    signals.clear();
    for (std::size_t b = 0; b < bits.size(); ++b) {
        const int ch = channelOf[b];
        VcdVar& first = h.vars[static_cast<std::size_t>(bits[b].var)];
        first.channel[static_cast<std::size_t>(bits[b].k)] = ch;
        // Unmapped bits are listed too, with channel -1. Aliases of a different bit count keep -1
        // for every bit.
        signals.push_back(VcdSignalMapping{bits[b].name, ch, byName[b]});
    }
    // Every variable sharing an identifier with the first follows it.
    for (auto& [id, list] : h.varsOfId)
        for (int vi : list)
            if (h.vars[static_cast<std::size_t>(vi)].channel.size() ==
                h.vars[static_cast<std::size_t>(list.front())].channel.size())
                h.vars[static_cast<std::size_t>(vi)].channel = h.vars[static_cast<std::size_t>(list.front())].channel;
    if (left > 0)
        warnings.push_back(std::to_string(left) + " signal(s) beyond the 32 channels were left out");
}

} // namespace nx::files
