// Reads a session file (.sr) with libzip; see SessionFile.h.
#include "nx/files/SessionFile.h"

#include "nx/files/CaptureFile.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <QString>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace nx::files {
namespace {

// The version entry holds a short number, so anything above 64 bytes is refused before reading.
constexpr std::uint64_t kMaxVersionBytes = 64;
// Entries are read in pieces of at most 1 MiB.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

std::string trim(std::string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Owns the opened archive; zip_discard closes it without writing anything back.
struct Archive {
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip != nullptr)
            zip_discard(zip);
    }
};

struct OpenEntry {
    zip_file_t* file = nullptr;
    ~OpenEntry()
    {
        if (file != nullptr)
            zip_fclose(file);
    }
};

// The uncompressed size of an entry; none when it is missing.
std::optional<std::uint64_t> entrySize(zip_t* zip, const std::string& name, zip_int64_t& index)
{
    index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose size libzip does not report is treated as missing.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        return std::nullopt;
    return st.size;
}

// Reads an entry of `size` bytes through `sink(bytes, count)`, to its very
// end so that libzip checks its CRC. False with a message.
template <typename Sink>
bool readEntry(zip_t* zip, zip_int64_t index, const std::string& name, std::uint64_t size, Sink&& sink,
               std::string& error, LoadControl* control = nullptr)
{
    OpenEntry e;
    e.file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (e.file == nullptr) {
        error = name + ": " + zip_strerror(zip);
        return false;
    }
    // The buffer is one byte larger than the entry's stated size, capped at 1 MiB. A small entry
    // that holds more than it claims then shows this in its first read, and an empty entry still
    // gets a one-byte buffer.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, kReadBytes)));
    std::uint64_t total = 0;
    for (;;) {
        // Cancellation is checked before each read and ends the read with the kLoadCancelled
        // message.
        if (control != nullptr && control->cancelled()) {
            error = kLoadCancelled;
            return false;
        }
        const zip_int64_t n = zip_fread(e.file, buffer.data(), buffer.size());
        if (n < 0) {
            error = name + ": " + zip_file_strerror(e.file);
            return false;
        }
        if (n == 0)
            break;
        // The size check comes before sink, so a sink never receives bytes past the stated size;
        // the sample sink writes into an array sized from these sizes.
        if (total + static_cast<std::uint64_t>(n) > size) {
            error = name + ": longer than the archive says";
            return false;
        }
        sink(buffer.data(), static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
        if (control != nullptr)
            control->bytesDone.fetch_add(static_cast<std::uint64_t>(n));
    }
    if (total != size) {
        error = name + ": shorter than the archive says";
        return false;
    }
    return true;
}

// Reads a small text entry whole.
bool readText(zip_t* zip, const std::string& name, std::uint64_t limit, std::string& text, std::string& error)
{
    zip_int64_t index = -1;
    const auto size = entrySize(zip, name, index);
    if (!size) {
        // Both the version and the metadata entry must exist; without one the file is not taken as
        // a session file.
        error = "no '" + name + "' in the archive: not a session file";
        return false;
    }
    if (*size > limit) {
        error = "'" + name + "' is " + std::to_string(*size) + " bytes, more than a session file's " +
                std::to_string(limit);
        return false;
    }
    text.clear();
    text.reserve(static_cast<std::size_t>(*size));
    return readEntry(
        zip, index, name, *size, [&](const std::uint8_t* p, std::size_t n) { text.append(reinterpret_cast<const char*>(p), n); },
        error);
}

// Section [device 1] of the INI text: key -> value.
std::map<std::string, std::string> deviceSection(const std::string& text)
{
    // Lines are trimmed, so CR line ends are accepted. Lines starting with ';' or '#' are skipped,
    // and a line in brackets starts a section. Only key=value lines of section "device 1" are
    // kept, and emplace keeps the first value of a repeated key.
    std::map<std::string, std::string> keys;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (section == "device 1" && eq != std::string::npos)
            keys.emplace(trim(std::string_view(line).substr(0, eq)), trim(std::string_view(line).substr(eq + 1)));
    }
    return keys;
}

std::optional<long long> wholeNumber(const std::string& text, long long min, long long max)
{
    // Only plain decimal digits are accepted, at most 18 of them, so stoll can neither overflow
    // nor throw. "08" gives 8, while "+8", " 8" or an empty value give none.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const long long v = std::stoll(text);
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

// Probes (0-based) to channels: by name or label first, then the other
// named ones to the free channels in channel order.
std::vector<int> mapProbes(const std::vector<std::optional<std::string>>& probes,
                           const std::array<std::u16string, 32>& channelNames, std::vector<std::string>& warnings)
{
    // -1 marks a probe without a name or one left without a channel.
    std::vector<int> channel(probes.size(), -1);
    std::uint32_t taken = 0;
    std::array<std::string, 32> names, labels;
    for (int ch = 0; ch < 32; ++ch) {
        names[ch] = QString::fromStdU16String(channelNames[ch]).toStdString();
        labels[ch] = QString::fromStdU16String(channelLabel(ch)).toStdString();
    }
    for (std::size_t p = 0; p < probes.size(); ++p) {
        if (!probes[p])
            continue;
        // First pass: each named probe takes the lowest free channel whose name matches it exactly
        // or whose label matches it ignoring case; taken keeps two probes off one channel.
        for (int ch = 0; ch < 32 && channel[p] < 0; ++ch)
            if (!(taken & (1u << ch)) && (*probes[p] == names[ch] || sameIgnoringCase(*probes[p], labels[ch]))) {
                channel[p] = ch;
                taken |= 1u << ch;
            }
    }
    int next = 0;
    std::string dropped;
    int droppedCount = 0;
    // Second pass: the remaining named probes take free channels in ascending order. Once all 32
    // are taken the rest are dropped, and the first 8 dropped names go into the warning.
    for (std::size_t p = 0; p < probes.size(); ++p) {
        if (!probes[p] || channel[p] >= 0)
            continue;
        while (next < 32 && (taken & (1u << next)))
            ++next;
        if (next >= 32) {
            if (droppedCount++ < 8)
                dropped += (dropped.empty() ? "" : ", ") + *probes[p];
            continue;
        }
        channel[p] = next;
        taken |= 1u << next;
    }
    if (droppedCount > 0)
        warnings.push_back(std::to_string(droppedCount) + " channel" + (droppedCount == 1 ? "" : "s") +
                           " past the 32 left out (" + dropped + (droppedCount > 8 ? ", ..." : "") + ")");
    return channel;
}

struct RateChoice {
    int rate = kDefaultRateIndex;
    std::uint64_t count = 0;  // samples of the capture
    double step = 1.0;        // file samples a capture sample (at most 1)
};

// See SessionFile.h: the rate for `hertz` and the depth it gives.
RateChoice chooseRate(std::optional<double> hertz, std::uint64_t fileSamples, std::vector<std::string>& warnings)
{
    RateChoice c;
    c.count = fileSamples;
    if (!hertz) {
        c.rate = kInternalRateCount; // the first external clock: sample numbers only
        warnings.push_back("no sample rate: read as an external clock, sample by sample");
        return c;
    }
    const double period = 1.0 / *hertz;
    int nearest = 0, faster = -1;
    for (int r = 0; r < kInternalRateCount; ++r) {
        const double p = rateList[static_cast<std::size_t>(r)].period;
        // A rate whose period lies within a millionth of the file's period counts as exact and
        // keeps the file's sample count.
        if (std::abs(p - period) <= period * 1e-6) {
            c.rate = r;
            return c;
        }
        // Nearness is compared on the logarithm of the period ratio, so twice too fast and twice
        // too slow count as equally near.
        if (std::abs(std::log(p / period)) < std::abs(std::log(rateList[static_cast<std::size_t>(nearest)].period / period)))
            nearest = r;
        if (p < period)
            faster = r; // the list runs from fast to slow
    }
    if (faster >= 0) {
        const double ratio = period / rateList[static_cast<std::size_t>(faster)].period;
        // Example: if the faster rate's period is a quarter of the file's, ratio is 4, and 1000
        // file samples give 4000 capture samples with step 0.25. The 1e-9 keeps rounding noise in
        // an exact product from raising the ceiling by one.
        const double count = std::ceil(static_cast<double>(fileSamples) * ratio - 1e-9);
        if (count <= kMaxCaptureSamples) {
            c.rate = faster;
            c.count = static_cast<std::uint64_t>(count);
            c.step = 1.0 / ratio;
            return c;
        }
    }
    // Without a faster rate, or when spreading would exceed kMaxCaptureSamples, samples are taken
    // one for one at the nearest rate, and the warning gives the factor the times are off by.
    c.rate = nearest;
    warnings.push_back(std::string("read sample for sample at ") + rateList[static_cast<std::size_t>(nearest)].label +
                       ", the nearest rate: times are off by a factor of " +
                       QString::number(period / rateList[static_cast<std::size_t>(nearest)].period, 'g', 4).toStdString());
    return c;
}

} // namespace

bool looksLikeZip(std::string_view first)
{
    // Only the four-byte signature that starts a zip local file header is checked.
    return first.size() >= 4 && first.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::optional<double> parseSessionRate(std::string_view text)
{
    const std::string t = trim(text);
    // Requiring a digit or '.' first keeps signs, spaces and words such as inf or nan from
    // reaching stod.
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.'))
        return std::nullopt;
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(t, &used);
    } catch (...) {
        return std::nullopt;
    }
    std::string unit = trim(std::string_view(t).substr(used));
    double scale = 1;
    // Example: "10 MHz" parses 10, leaves unit "MHz", takes scale 1e6 from 'M' and accepts the
    // rest "Hz", giving 1e7. A lowercase 'm' is no prefix, so "10 mHz" is refused.
    if (!unit.empty() && (unit[0] == 'k' || unit[0] == 'K' || unit[0] == 'M' || unit[0] == 'G')) {
        scale = unit[0] == 'M' ? 1e6 : unit[0] == 'G' ? 1e9 : 1e3;
        unit.erase(0, 1);
    }
    if (!unit.empty() && !sameIgnoringCase(unit, "Hz"))
        return std::nullopt;
    v *= scale;
    if (!std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

SessionRead readSessionFile(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                            LoadControl* control)
{
    SessionRead out;
    // fail resets out, so warnings gathered before the error are dropped and only error is set.
    auto fail = [&out](std::string message) {
        out = SessionRead{};
        out.error = std::move(message);
        return out;
    };
    int code = 0;
    Archive a;
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive when it is opened.
    a.zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (a.zip == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = std::string("not a readable zip archive: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail(text);
    }
    std::string error, version, meta;
    if (!readText(a.zip, "version", kMaxVersionBytes, version, error))
        return fail(error);
    version = trim(version);
    if (version != "2" && version != "1")
        return fail("session file version '" + version.substr(0, 16) + "': only versions 1 and 2 are read");
    if (!readText(a.zip, "metadata", kMaxSessionMetadataBytes, meta, error))
        return fail(error);
    const auto keys = deviceSection(meta);
    auto key = [&keys](const char* k) -> std::string {
        const auto it = keys.find(k);
        return it == keys.end() ? std::string() : it->second;
    };

    const std::string capturefile = key("capturefile");
    if (capturefile.empty())
        return fail("metadata: no capturefile in [device 1] (a file without logic samples)");
    // capturefile becomes part of entry names, so it is limited to 64 letters, digits, '-', '_'
    // and '.', with no "..".
    if (capturefile.size() > 64 || !std::all_of(capturefile.begin(), capturefile.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        }) || capturefile.find("..") != std::string::npos)
        return fail("metadata: capturefile '" + capturefile.substr(0, 64) + "' is not an entry name");
    const auto unit = wholeNumber(key("unitsize"), 1, 8);
    if (!unit)
        return fail("metadata: unitsize '" + key("unitsize").substr(0, 16) + "': only 1 to 8 bytes a sample are read");
    const auto total = wholeNumber(key("total probes"), 1, 64);
    // Every probe needs a bit in a sample, so unitsize 2 allows at most 16 probes.
    if (!total || *total > *unit * 8)
        return fail("metadata: total probes '" + key("total probes").substr(0, 16) + "' does not fit unitsize " +
                    std::to_string(*unit));
    std::optional<double> hertz;
    // A missing samplerate is allowed and later read as an external clock; one that is present
    // must parse.
    if (const std::string r = key("samplerate"); !r.empty()) {
        hertz = parseSessionRate(r);
        if (!hertz)
            return fail("metadata: samplerate '" + r.substr(0, 32) + "' is not a rate such as '10 MHz'");
    }
    std::vector<std::optional<std::string>> probes(static_cast<std::size_t>(*total));
    // The name of probe p comes from the key "probe" followed by p+1; a probe without that key
    // stays unnamed and gets no channel.
    for (std::size_t p = 0; p < probes.size(); ++p)
        if (const auto it = keys.find("probe" + std::to_string(p + 1)); it != keys.end())
            probes[p] = it->second;

    // The chunks: capturefile-1, -2, ... (or the one entry of version 1).
    struct Chunk {
        std::string name;
        zip_int64_t index;
        std::uint64_t size;
    };
    std::vector<Chunk> chunks;
    std::uint64_t bytes = 0;
    const std::uint64_t maxBytes = std::uint64_t{kMaxCaptureSamples} * static_cast<std::uint64_t>(*unit);
    // Numbered entries are collected until one is missing. Only when the first numbered one is
    // missing is the bare capturefile name tried, and the loop stops after it.
    for (std::uint32_t n = 1;; ++n) {
        std::string name = capturefile + "-" + std::to_string(n);
        zip_int64_t index = -1;
        auto size = entrySize(a.zip, name, index);
        if (!size && n == 1) {
            name = capturefile;
            size = entrySize(a.zip, name, index);
        }
        if (!size)
            break;
        // The count limit is checked only for an entry that exists, so exactly kMaxSessionChunks
        // chunks are accepted.
        if (n > kMaxSessionChunks)
            return fail("more than " + std::to_string(kMaxSessionChunks) + " sample chunks");
        if (*size % static_cast<std::uint64_t>(*unit) != 0)
            return fail(name + ": " + std::to_string(*size) + " bytes do not make whole samples of " +
                        std::to_string(*unit) + " bytes");
        // Comparing size alone against maxBytes first keeps bytes + size from wrapping around.
        if (*size > maxBytes || bytes + *size > maxBytes)
            return fail("the samples are more than the deepest capture (" + std::to_string(kMaxCaptureSamples) +
                        " samples)");
        bytes += *size;
        chunks.push_back({std::move(name), index, *size});
        if (chunks.back().name == capturefile)
            break;
    }
    if (chunks.empty())
        return fail("no sample entry '" + capturefile + "-1' in the archive");

    const std::uint64_t fileSamples = bytes / static_cast<std::uint64_t>(*unit);
    const std::vector<int> channelOf = mapProbes(probes, channelNames, out.warnings);
    const RateChoice choice = chooseRate(hertz, fileSamples, out.warnings);
    CaptureRecord& c = out.capture;
    c.rateIndex = choice.rate;
    c.triggerSample = 0;
    c.sampleCount = static_cast<std::uint32_t>(choice.count);
    // A capture file with no samples loads as an empty capture marked not valid, rather than as an
    // error.
    if (fileSamples == 0) {
        c.valid = 0;
        c.sampleCount = 0;
        out.ok = true;
        return out;
    }

    // Each byte of a sample to the channel bits it sets.
    const auto u = static_cast<std::size_t>(*unit);
    // Probe p is bit p % 8 of byte p / 8 of a sample, so table[b][v] is the OR of the channel bits
    // of the probes set in byte value v at position b.
    std::vector<std::array<std::uint32_t, 256>> table(u);
    // With 4-byte samples and each of 32 probes on the channel of the same number, the table maps
    // every word to itself, and the bytes are copied as words instead.
    bool identity = u == 4;
    for (std::size_t p = 0; p < channelOf.size(); ++p)
        identity = identity && channelOf[p] == static_cast<int>(p);
    identity = identity && channelOf.size() == 32;
    for (std::size_t b = 0; b < u; ++b)
        for (unsigned v = 0; v < 256; ++v) {
            std::uint32_t w = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                const std::size_t p = b * 8 + bit;
                if ((v >> bit) & 1u && p < channelOf.size() && channelOf[p] >= 0)
                    w |= 1u << channelOf[p];
            }
            table[b][v] = w;
        }

    // nothrow turns an allocation failure for a deep file into an error message instead of an
    // exception.
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[fileSamples]);
    if (!words)
        return fail("not enough memory for " + std::to_string(fileSamples) + " samples");
    // Progress covers the sample bytes of all chunks; readEntry adds each read to bytesDone.
    if (control != nullptr) {
        control->totalBytes.store(bytes);
        control->bytesDone.store(0);
    }
    std::uint64_t at = 0; // samples done
    std::uint8_t partial[8];
    std::size_t partialBytes = 0;
    auto sink = [&](const std::uint8_t* p, std::size_t n) {
        // Bytes of a sample left over from the previous read are completed first, since a read may
        // end inside a sample.
        while (n > 0 && partialBytes > 0) { // a sample split across reads
            partial[partialBytes++] = *p++;
            --n;
            if (partialBytes == u) {
                std::uint32_t w = 0;
                for (std::size_t b = 0; b < u; ++b)
                    w |= table[b][partial[b]];
                words[at++] = w;
                partialBytes = 0;
            }
        }
        const std::size_t whole = n / u;
        if (identity) {
            std::memcpy(words.get() + at, p, whole * 4);
        } else {
            for (std::size_t s = 0; s < whole; ++s) {
                std::uint32_t w = 0;
                for (std::size_t b = 0; b < u; ++b)
                    w |= table[b][p[s * u + b]];
                words[at + s] = w;
            }
        }
        at += whole;
        p += whole * u;
        n -= whole * u;
        // Fewer than unitsize bytes remain here; they wait in partial for the next read.
        while (n > 0) {
            partial[partialBytes++] = *p++;
            --n;
        }
    };
    for (const Chunk& chunk : chunks)
        if (!readEntry(a.zip, chunk.index, chunk.name, chunk.size, sink, error, control))
            return fail(error);
    // Every byte must have ended in a whole sample, with exactly fileSamples words written.
    if (at != fileSamples || partialBytes != 0)
        return fail("the chunks do not hold whole samples");

    // When the rate kept the file's sample count, the words become the capture's samples directly.
    if (choice.count == fileSamples) {
        c.samples = SampleArray(words.release());
    } else {
        // Each file sample over the samples of its time at the faster rate.
        std::unique_ptr<std::uint32_t[]> spread(new (std::nothrow) std::uint32_t[choice.count]);
        if (!spread)
            return fail("not enough memory for " + std::to_string(choice.count) + " samples");
        const double step = choice.step;
        // Capture sample j repeats file sample floor(j * step), capped at the last one. With step
        // 0.25, samples 0 to 3 show file sample 0 and samples 4 to 7 show file sample 1.
        for (std::uint64_t j = 0; j < choice.count; ++j)
            spread[j] = words[std::min<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(j) * step), fileSamples - 1)];
        c.samples = SampleArray(spread.release());
    }
    c.valid = 1;
    out.ok = true;
    return out;
}

} // namespace nx::files
