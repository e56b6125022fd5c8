/*
 * Writes a 32-channel capture as value change dump text. writeVcd declares every channel as a
 * one-bit wire named by vcdWireName and identified by a single character. It records the rate and
 * trigger sample as comments that readVcdHeader reads back. It then dumps all levels at time 0,
 * and after that only the bits that change, each under its sample index times the timescale step.
 * A final bare time stamp marks the end, so a reader can recover the sample count.
 */
#include "nx/files/VcdExport.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Utf8.h>

#include <charconv>
#include <cmath>

namespace nx::files {

std::string vcdWireName(std::u16string_view name, int channel)
{
    std::string s;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        // A high surrogate followed by a low one becomes one code point; a lone surrogate becomes
        // '_'.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '_';
        }
        // Blanks and control characters would split the name in its $var line, so they become '_'.
        if (c <= 0x20 || c == 0x7F)
            c = '_';
        nx::model::appendUtf8(s, c);
    }
    if (s.empty())
        s = (channel % 2 ? "B" : "A") + std::to_string(channel / 2);
    return s;
}

namespace {

// Channels 0 to 31 get the consecutive printable codes starting at '!'.
char code(int channel) { return static_cast<char>('!' + channel); }

void writeTime(BufferedFile& out, std::uint64_t t)
{
    // 24 bytes hold '#', the at most 20 digits of a 64-bit value, and the newline.
    char* p = out.reserve(24);
    char* start = p;
    *p++ = '#';
    p = std::to_chars(p, p + 21, t).ptr;
    *p++ = '\n';
    out.commit(static_cast<std::size_t>(p - start));
}

} // namespace

// Rounds the period to femtoseconds and moves trailing factors of ten into the unit. For example,
// 5e-9 s is 5000000 fs; six zeros give ns with multiplier 1 and step 5. 1e-8 s gives 10 ns with
// step 1. Zero, negative, NaN or over 1000 s falls back to 1 s per sample.
VcdTimescale vcdTimescale(double samplePeriod)
{
    static const char* const units[] = {"fs", "ps", "ns", "us", "ms", "s"};
    VcdTimescale ts;
    if (!(samplePeriod > 0) || samplePeriod > 1e3) {
        ts.multiplier = 1;
        ts.unit = "s";
        ts.step = 1;
        return ts;
    }
    std::uint64_t fs = static_cast<std::uint64_t>(std::llround(samplePeriod * 1e15));
    // A period under half a femtosecond rounds to 0 and is kept at one step.
    if (fs == 0)
        fs = 1;
    int k = 0;
    while (k < 15 && fs % 10 == 0) {
        fs /= 10;
        ++k;
    }
    static const int mult[] = {1, 10, 100};
    ts.unit = units[k / 3];
    ts.multiplier = mult[k % 3];
    ts.step = fs;
    return ts;
}

void writeVcd(BufferedFile& out, const VcdInput& in)
{
    const VcdTimescale ts = in.externalClock ? VcdTimescale{1, "s", 1} : vcdTimescale(in.samplePeriod);
    out.write("$version nxcli $end\n");
    if (in.externalClock)
        out.write("$comment external sample clock: one time unit per sample $end\n");
    if (in.rateIndex >= 0 && in.rateIndex < kRateCount)
        out.write(std::string("$comment rate ") + rateList[static_cast<std::size_t>(in.rateIndex)].label + " $end\n");
    if (in.triggerSample >= 0)
        out.write("$comment trigger sample " + std::to_string(in.triggerSample) + " $end\n");
    out.write("$timescale " + std::to_string(ts.multiplier) + " " + ts.unit + " $end\n");
    out.write("$scope module logic $end\n");
    for (int row = 0; row < 32; ++row) {
        const int ch = row < 16 ? 2 * row : 2 * (row - 16) + 1; // A0..A15, B0..B15
        const std::u16string_view name = in.names ? std::u16string_view((*in.names)[ch]) : std::u16string_view();
        out.write(std::string("$var wire 1 ") + code(ch) + " " + vcdWireName(name, ch) + " $end\n");
    }
    out.write("$upscope $end\n$enddefinitions $end\n");

    const std::uint32_t* w = in.samples.data();
    const std::size_t n = w ? in.samples.size() : 0;
    if (n == 0)
        return;
    out.write("#0\n$dumpvars\n");
    for (int ch = 0; ch < 32; ++ch) {
        char line[3] = {((w[0] >> ch) & 1u) ? '1' : '0', code(ch), '\n'};
        out.write(std::string_view(line, 3));
    }
    out.write("$end\n");
    std::uint32_t prev = w[0];
    for (std::size_t s = 1; s < n && !out.failed(); ++s) {
        // Samples identical to the previous one produce no time stamp at all.
        std::uint32_t changed = w[s] ^ prev;
        if (!changed)
            continue;
        prev = w[s];
        writeTime(out, s * ts.step);
        char* p = out.reserve(3 * 32);
        char* start = p;
        while (changed) {
            // Takes the lowest changed bit and clears it, so each changed channel is written once;
            // the 96 reserved bytes cover all 32.
            const int ch = __builtin_ctz(changed);
            changed &= changed - 1;
            *p++ = ((prev >> ch) & 1u) ? '1' : '0';
            *p++ = code(ch);
            *p++ = '\n';
        }
        out.commit(static_cast<std::size_t>(p - start));
    }
    // For n samples the dump ends at n steps, which readVcd turns back into n samples.
    writeTime(out, n * ts.step); // end of the capture
}

bool writeVcdFile(const std::filesystem::path& path, const VcdInput& in, std::string* systemError)
{
    return BufferedFile::writeWhole(path, [&in](BufferedFile& out) { writeVcd(out, in); }, systemError);
}

} // namespace nx::files
