/*
 * Reads a value change dump into a capture using two passes over the file. After the declarations
 * are read and the bits mapped to channels, a walk over the body with TimeSurvey finds the first
 * time stamp, the greatest common step and the span. Those choose the rate and the sample count.
 * The file is then rewound and its declarations skipped, and a second walk with Filler writes one
 * 32-bit word per sample. Each walk reports half of the progress, and any failure returns a result
 * holding only the error text.
 */
#include "nx/files/VcdImport.h"

#include "VcdHeader.h"
#include "VcdTokens.h"

#include "nx/files/CaptureFile.h"

#include <nx/acquisition/SettingsTables.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>

namespace nx::files {
namespace {

std::string at(const VcdTokens& t, const std::string& message)
{
    return "line " + std::to_string(t.line()) + ": " + message;
}

std::string shown(std::string_view s)
{
    std::string q = "'";
    for (char ch : s.substr(0, 40))
        q += (static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F) ? ch : '?';
    return q + (s.size() > 40 ? "...'" : "'");
}

// The level a value character gives: 1 for 1 and h, 0 for everything else.
bool high(char c) { return c == '1' || c == 'h' || c == 'H'; }

// The characters a scalar change may carry; '-' is accepted here but refused inside a b vector.
bool isScalarValue(char c)
{
    switch (c) {
    case '0': case '1': case 'x': case 'X': case 'z': case 'Z': case 'u': case 'U':
    case 'w': case 'W': case 'l': case 'L': case 'h': case 'H': case '-':
        return true;
    default:
        return false;
    }
}

// What a walk over the value changes does at each time stamp and change.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual void time(std::uint64_t t) = 0;
    // var is the first variable of its identifier; vector says value is a whole bit string, not
    // one character.
    virtual void change(int var, std::string_view value, bool vector) = 0;
};

// Walks the value changes after the declarations.
std::optional<std::string> walkBody(VcdTokens& t, const VcdHeader& h, BodySink& sink, LoadControl* control,
                                    std::uint64_t progressBase)
{
    std::string_view w;
    bool haveTime = false;
    std::uint64_t last = 0;
    std::uint64_t words = 0;
    // Aliases share the first variable's channels, so changes go to that one alone.
    auto findVar = [&h](std::string_view id) -> int {
        const auto it = h.varsOfId.find(std::string(id));
        return it == h.varsOfId.end() ? -1 : it->second.front();
    };
    for (;;) {
        // Every 65536 tokens, checks for a cancel and publishes progress. Each pass covers half of
        // totalBytes, so the offset is halved and added to progressBase.
        if ((++words & 0xFFFF) == 0 && control) {
            if (control->cancelled())
                return std::string(kLoadCancelled);
            control->bytesDone.store(progressBase + t.offset() / 2, std::memory_order_relaxed);
        }
        switch (t.next(w)) {
        case VcdTokens::Result::Word:
            break;
        case VcdTokens::Result::End:
            return std::nullopt;
        case VcdTokens::Result::TooLong:
            return at(t, "a word longer than 4 KiB");
        case VcdTokens::Result::Failed:
            return at(t, "cannot read: " + t.error());
        }
        const char c = w[0];
        if (c == '#') {
            std::uint64_t time = 0;
            const auto r = std::from_chars(w.data() + 1, w.data() + w.size(), time);
            // A bare '#', a sign, a non-digit or a value beyond 64 bits is refused; equal stamps
            // may repeat.
            if (w.size() < 2 || r.ec != std::errc() || r.ptr != w.data() + w.size())
                return at(t, "time stamp " + shown(w) + " is not a whole number that fits 64 bits");
            if (haveTime && time < last)
                return at(t, "time stamp " + shown(w) + " goes back");
            haveTime = true;
            last = time;
            sink.time(time);
        } else if (c == '$') {
            if (w == "$comment") {
                std::string_view skip;
                VcdTokens::Result r;
                while ((r = t.next(skip)) == VcdTokens::Result::Word && skip != "$end") {
                }
                if (r != VcdTokens::Result::Word)
                    return at(t, "the file ends inside $comment");
            }
            // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end frame ordinary changes.
        } else if (isScalarValue(c)) {
            std::string_view id = w.substr(1);
            // The identifier may follow the value directly, as in "1!", or as its own word, as in
            // "1 !".
            if (id.empty()) {
                if (t.next(id) != VcdTokens::Result::Word)
                    return at(t, "a value without its identifier");
            }
            const int var = findVar(id);
            if (var < 0)
                return at(t, "unknown identifier " + shown(id));
            sink.change(var, w.substr(0, 1), false);
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S') {
            const std::string value(w.substr(1));
            std::string_view id;
            if (t.next(id) != VcdTokens::Result::Word)
                return at(t, "a value without its identifier");
            const int var = findVar(id);
            if (var < 0)
                return at(t, "unknown identifier " + shown(id));
            // r and s values only have their identifier checked; they carry no levels and are
            // dropped.
            if (c == 'b' || c == 'B') {
                for (char v : value)
                    if (!isScalarValue(v) || v == '-')
                        return at(t, "vector value " + shown(value) + " holds other than 0, 1, x and z");
                sink.change(var, value, true);
            }
        } else {
            return at(t, "unexpected " + shown(w));
        }
    }
}

// First walk: the time stamps' origin, greatest common step and end.
class TimeSurvey : public BodySink {
public:
    void time(std::uint64_t t) override
    {
        if (!seen_) {
            seen_ = true;
            origin_ = t;
        }
        // gcd with 0 returns the other value, so the step is the largest one dividing every offset
        // from the origin. For example, stamps 10, 30 and 70 give offsets 0, 20 and 60, so the
        // step is 20 and the span is 60.
        step_ = std::gcd(step_, t - origin_);
        last_ = t;
        // Changes after the last stamp need one more sample.
        changesAfterLast_ = false;
    }
    void change(int, std::string_view, bool) override { changesAfterLast_ = true; }

    std::uint64_t origin() const { return origin_; }
    std::uint64_t step() const { return step_; }
    std::uint64_t span() const { return last_ - origin_; }
    bool changesAtEnd() const { return changesAfterLast_; }

private:
    bool seen_ = false;
    std::uint64_t origin_ = 0, step_ = 0, last_ = 0;
    bool changesAfterLast_ = false;
};

// Second walk: the sample words.
class Filler : public BodySink {
public:
    Filler(const VcdHeader& h, std::uint32_t* words, std::uint32_t count, std::uint64_t origin, long double unitsPerSample)
        : h_(h), words_(words), count_(count), origin_(origin), unitsPerSample_(unitsPerSample)
    {
    }
    void time(std::uint64_t t) override
    {
        // Samples before the stamp's index keep the word built so far, and later changes go into
        // the word from that index on. With origin 10 and 20 units per sample, stamp 70 fills
        // samples 0 to 2. A stamp rounding to an already filled index puts its changes into the
        // first unfilled sample.
        const long double s = std::nearbyint(static_cast<long double>(t - origin_) / unitsPerSample_);
        fillTo(s >= count_ ? count_ : static_cast<std::uint32_t>(s));
    }
    void change(int var, std::string_view value, bool vector) override
    {
        const VcdVar& v = h_.vars[static_cast<std::size_t>(var)];
        const auto bits = v.channel.size();
        for (std::size_t k = 0; k < bits; ++k) {
            const int ch = v.channel[k];
            if (ch < 0)
                continue;
            // A vector value shorter than the variable is extended with 0.
            const bool level = !vector ? high(value[0]) : (k < value.size() && high(value[value.size() - 1 - k]));
            word_ = level ? (word_ | (1u << ch)) : (word_ & ~(1u << ch));
        }
    }
    // Fills the samples after the last stamp with the final word.
    void finish() { fillTo(count_); }

private:
    void fillTo(std::uint32_t s)
    {
        while (filled_ < s)
            words_[filled_++] = word_;
    }

    const VcdHeader& h_;
    std::uint32_t* words_;
    std::uint32_t count_;
    std::uint64_t origin_;
    long double unitsPerSample_;
    std::uint32_t word_ = 0;
    std::uint32_t filled_ = 0;
};

std::uint64_t samplesAt(const TimeSurvey& s, long double unitsPerSample)
{
    // A span of 60 at 20 units per sample gives 3 samples, plus one when changes follow the last
    // stamp. A writeVcd dump ends with a bare stamp at n steps and gives back n.
    const long double n = std::nearbyint(static_cast<long double>(s.span()) / unitsPerSample) + (s.changesAtEnd() ? 1 : 0);
    // Huge counts are capped before the cast so it stays in range; callers compare the result with
    // kMaxCaptureSamples.
    return n > 1e12L ? std::uint64_t{1} << 40 : static_cast<std::uint64_t>(n);
}

// The rate for the survey: see VcdImport.h.
int chooseRate(const VcdHeader& h, const TimeSurvey& s, std::vector<std::string>& warnings)
{
    if (h.rateIndex >= 0)
        return h.rateIndex;
    if (s.step() == 0)
        return kDefaultRateIndex; // one instant: any rate shows it
    // finest is the common step in seconds; for example, 20 units of 1 ns is 20 ns.
    const long double finest = static_cast<long double>(s.step()) * h.unitSeconds;
    int rate = 0;
    for (int i = 0; i < kInternalRateCount; ++i)
        if (rateList[static_cast<std::size_t>(i)].period <= finest * (1 + 1e-9L))
            rate = i; // the list runs from fast to slow
    const int wanted = rate;
    // Moves to slower rates while the span needs more samples than the deepest capture, stopping
    // at the slowest internal rate.
    while (rate + 1 < kInternalRateCount &&
           samplesAt(s, rateList[static_cast<std::size_t>(rate)].period / h.unitSeconds) > kMaxCaptureSamples)
        ++rate;
    if (rate != wanted)
        warnings.push_back(std::string("read at ") + rateList[static_cast<std::size_t>(rate)].label +
                           " to fit the deepest capture: changes closer than a sample period share a sample");
    return rate;
}

} // namespace

bool looksLikeVcd(std::string_view first)
{
    std::size_t i = 0;
    // Leading blanks and line breaks are skipped before a declaration keyword is looked for.
    while (i < first.size() && (first[i] == ' ' || first[i] == '\t' || first[i] == '\r' || first[i] == '\n'))
        ++i;
    first = first.substr(i);
    for (const char* k : {"$date", "$version", "$timescale", "$scope", "$var", "$comment", "$enddefinitions"})
        if (first.rfind(k, 0) == 0)
            return true;
    return false;
}

VcdImport readVcd(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                  LoadControl* control)
{
    VcdImport out;
    auto fail = [&out](const std::string& message) {
        // Resetting drops any signals, warnings or capture gathered before the failure.
        out = VcdImport{};
        out.error = message;
        return out;
    };
    VcdTokens tokens;
    if (!tokens.open(path))
        return fail("cannot open: " + tokens.error());
    if (control) {
        control->totalBytes.store(tokens.size());
        control->bytesDone.store(0);
    }
    VcdHeader header;
    if (auto e = readVcdHeader(tokens, header))
        return fail(*e);
    if (!header.timescaleSeen)
        out.warnings.push_back("no $timescale: read as 1 ns");
    // Mapping must precede the walks, because the Filler reads each variable's channels.
    mapVcdSignals(header, channelNames, out.signals, out.warnings);

    TimeSurvey survey;
    if (auto e = walkBody(tokens, header, survey, control, 0))
        return fail(*e);
    const int rate = chooseRate(header, survey, out.warnings);
    const long double period = rateList[static_cast<std::size_t>(rate)].period;
    // An external clock counts samples in whatever unit the dump uses.
    const long double unitsPerSample = isExternalClock(static_cast<unsigned>(rate)) ? 1.0L : period / header.unitSeconds;
    const std::uint64_t count = samplesAt(survey, unitsPerSample);
    if (count > kMaxCaptureSamples)
        return fail("the dump spans " + std::to_string(count) + " samples at " +
                    rateList[static_cast<std::size_t>(rate)].label + ", more than the deepest capture");

    CaptureRecord& c = out.capture;
    c.rateIndex = rate;
    c.sampleCount = static_cast<std::uint32_t>(count);
    // A trigger outside the capture falls back to sample 0.
    c.triggerSample = header.trigger >= 0 && static_cast<std::uint64_t>(header.trigger) < count
                          ? static_cast<std::uint32_t>(header.trigger)
                          : 0;
    // A body that yields no sample gives a successful, empty capture with valid set to 0.
    if (count == 0) {
        c.valid = 0;
        out.ok = true;
        return out;
    }
    // nothrow turns a failed allocation into an error text instead of an exception.
    std::shared_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[count]);
    if (!words)
        return fail("not enough memory for " + std::to_string(count) + " samples");
    if (!tokens.rewind())
        return fail("cannot read the file again");
    // The declarations are read again only to get past them; the first header keeps the channel
    // mapping used for filling.
    VcdHeader again;
    if (auto e = readVcdHeader(tokens, again))
        return fail(*e);
    Filler filler(header, words.get(), c.sampleCount, survey.origin(), unitsPerSample);
    if (auto e = walkBody(tokens, header, filler, control, tokens.size() / 2))
        return fail(*e);
    filler.finish();
    c.samples = std::move(words);
    c.valid = 1;
    out.ok = true;
    if (control)
        control->bytesDone.store(tokens.size());
    return out;
}

} // namespace nx::files
