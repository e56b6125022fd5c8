// The evaluator against a plain reference: seeded random expressions over
// the rows of a table holding every decoder's traffic (the simulated
// instrument's protocols scene), each expression also answered by walking
// the table's texts row by row.
#include <nx/decoders/PacketTable.h>
#include <nx/filter/Matcher.h>
#include <nx/sim/signals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using namespace nx::filter;
using namespace nx::decoders;
namespace ch = nx::sim::channel;

// The rate index is passed to packetLines and PacketTable::decode; kPeriod must be the same rate's
// period, because every time in this file is converted to samples through kPeriod.
constexpr std::int32_t kRate2M = 17; // 2 MS/s
constexpr double kPeriod = 500e-9;
// The trigger sample: the time field is measured from here (start - kTrigger).
constexpr std::uint32_t kTrigger = 1000;

struct Fixture {
    std::vector<std::uint32_t> samples;
    std::shared_ptr<const PacketTable> table;
    Subject subject() const { return {table.get(), samples, kPeriod, kTrigger, -1}; }
};

const Fixture& fixture()
{
    // Built once, on first use, by a static local lambda; every test shares the same 300000
    // samples and the same table.
    static const Fixture f = [] {
        Fixture x;
        constexpr std::uint32_t n = 300'000;
        x.samples.resize(n);
        for (std::uint32_t i = 0; i < n; ++i)
            x.samples[i] = nx::sim::signalLevels(nx::sim::Scene::Protocols, static_cast<std::int64_t>(i) * 500'000);
        DecoderSettings s;
        s.iic.enabled = 1;
        s.iic.sclChannel = ch::kI2cScl;
        s.iic.sdaChannel = ch::kI2cSda;
        s.uart.enabled = 1;
        s.uart.baudIndex = 9; // 115200
        s.uart.txEnabled = 1;
        s.uart.txChannel = ch::kUartTx;
        s.spi.enabled = 1;
        s.spi.clockChannel = ch::kSpiSclk;
        s.spi.mosiChannel = ch::kSpiMosi;
        s.spi.misoChannel = ch::kSpiMiso;
        s.spi.misoEnabled = 1;
        s.spi.csChannel = ch::kSpiCs;
        // Six protocol decoders from text specs, besides I2C, UART and SPI; the main test later
        // requires more than five protocol lines.
        for (const char* spec : {"can:rx=A7,bitrate=125000", "lin:rx=A8,baud=19200", "onewire:io=A10",
                                 "manchester:in=A11,bitrate=100000", "i2s:sck=A12,ws=A13,sd=A14",
                                 "parallel:clk=B8,data=B0+B1+B2+B3+B4+B5+B6+B7"})
            s.protocols.push_back({spec});
        PacketLines lines = packetLines(s, kRate2M);
        // The check runs inside the fixture, so a spec problem fails whichever test builds it
        // first.
        EXPECT_TRUE(lines.problems.empty());
        x.table = PacketTable::decode(x.samples, kRate2M, kTrigger, std::move(lines.lines));
        return x;
    }();
    return f;
}

// ---- The reference: the table's texts, one row at a time. ----

char low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
// Used for the case-insensitive checks of refText (==, !=, contains) and flag names; the order
// comparisons keep the original case.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), low);
    return s;
}

// The row's value as a number, from its hex text; none for a text or no value.
std::optional<std::uint64_t> numberOf(const PacketTable& t, std::size_t r)
{
    std::string hex;
    if (t.isProtocolRow(r)) {
        hex = t.text(r, kValueColumn);
        if (hex.rfind("0x", 0) != 0)
            return std::nullopt;
        hex = hex.substr(2);
    } else {
        const std::string kind = t.text(r, kKindColumn);
        if (kind != "address" && kind != "data")
            return std::nullopt;
        hex = t.text(r, kValueColumn, nx::decode::kHex);
    }
    std::uint64_t v = 0;
    const auto res = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (hex.empty() || res.ptr != hex.data() + hex.size())
        return std::nullopt;
    return v;
}

// Mirrors text comparison: ==, != and contains ignore case; <, <=, > and >= compare bytes with
// case; match runs the node's compiled regex on the original text; any other operator is false.
bool refText(const std::string& text, const Node& n)
{
    const std::string a = n.a.text;
    switch (n.op) {
    case Op::Eq: return lowered(text) == lowered(a);
    case Op::Ne: return lowered(text) != lowered(a);
    case Op::Lt: return text < a;
    case Op::Le: return text <= a;
    case Op::Gt: return text > a;
    case Op::Ge: return text >= a;
    case Op::Contains: return lowered(text).find(lowered(a)) != std::string::npos;
    case Op::Match: return std::regex_search(text, *n.regex);
    default: return false;
    }
}

// "in" holds at both ends: 3 in 3..5 and 5 in 3..5.
bool refNumber(double v, const Node& n)
{
    switch (n.op) {
    case Op::Eq: return v == n.a.value;
    case Op::Ne: return v != n.a.value;
    case Op::Lt: return v < n.a.value;
    case Op::Le: return v <= n.a.value;
    case Op::Gt: return v > n.a.value;
    case Op::Ge: return v >= n.a.value;
    case Op::In: return n.a.value <= v && v <= n.b.value;
    default: return false;
    }
}

// A span of samples against a time: in samples, equal within a billionth.
bool refTime(double samples, const Node& n)
{
    const double a = n.a.value / kPeriod, b = n.b.value / kPeriod;
    const bool eqA = std::fabs(samples - a) <= 1e-9 * std::max(1.0, std::fabs(a));
    const bool eqB = std::fabs(samples - b) <= 1e-9 * std::max(1.0, std::fabs(b));
    switch (n.op) {
    case Op::Eq: return eqA;
    case Op::Ne: return !eqA;
    case Op::Lt: return samples < a && !eqA;
    case Op::Le: return samples < a || eqA;
    case Op::Gt: return samples > a && !eqA;
    case Op::Ge: return samples > a || eqA;
    case Op::In: return (samples > a || eqA) && (samples < b || eqB);
    default: return false;
    }
}

// Every pulse of a channel and level, by a walk over the samples.
std::vector<Pulse> refPulses(const std::vector<std::uint32_t>& w, const Node& n)
{
    std::vector<Pulse> out;
    std::int64_t since = -1;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const bool before = (w[i - 1] >> n.channel) & 1u;
        const bool now = (w[i] >> n.channel) & 1u;
        if (before == now)
            continue;
        if (since >= 0 && before == n.high) {
            if (refTime(static_cast<double>(i - static_cast<std::size_t>(since)), n))
                out.push_back({static_cast<std::uint32_t>(since), static_cast<std::uint32_t>(i - 1)});
        }
        since = static_cast<std::int64_t>(i);
    }
    return out;
}

// Caches pulses and sequence rows by node address, so a Reference is valid only while the Query
// that owns those nodes lives.
struct Reference {
    const Fixture& f;
    std::map<const Node*, std::vector<Pulse>> pulses;
    std::map<const Node*, std::set<std::size_t>> seqs;

    // Groups rows by decoder and line in table order; a row starts a match when it and the
    // following rows of its line are data rows whose numbers equal bytes[k], a negative byte
    // matching any value. Overlapping runs each count, and the first row of each run is returned.
    std::set<std::size_t> seqRows(const Node& n)
    {
        const PacketTable& t = *f.table;
        std::map<std::string, std::vector<std::size_t>> byLine; // every row of each line
        for (std::size_t r = 0; r < t.size(); ++r)
            byLine[t.text(r, kDecoderColumn) + "/" + t.text(r, kLineColumn)].push_back(r);
        std::set<std::size_t> out;
        for (const auto& [line, rows] : byLine)
            for (std::size_t i = 0; i + n.bytes.size() <= rows.size(); ++i) {
                bool all = true;
                for (std::size_t k = 0; k < n.bytes.size() && all; ++k) {
                    const std::size_t r = rows[i + k];
                    const auto v = numberOf(t, r);
                    all = t.text(r, kKindColumn) == "data" && v && (n.bytes[k] < 0 || *v == std::uint64_t(n.bytes[k]));
                }
                if (all)
                    out.insert(rows[i]);
            }
        return out;
    }

    // A row's span s..e, both ends included, overlaps a pulse when p.start <= e and p.end >= s.
    bool overlaps(const Node& n, std::uint32_t s, std::uint32_t e)
    {
        if (!pulses.count(&n))
            pulses[&n] = refPulses(f.samples, n);
        for (const Pulse& p : pulses[&n])
            if (p.start <= e && p.end >= s)
                return true;
        return false;
    }

    // Evaluates the tree row by row by plain recursion; comparisons fall through to the field
    // switch below.
    bool holds(const Node& n, std::size_t r)
    {
        const PacketTable& t = *f.table;
        switch (n.type) {
        case Node::Type::And: return holds(*n.left, r) && holds(*n.right, r);
        case Node::Type::Or: return holds(*n.left, r) || holds(*n.right, r);
        case Node::Type::Not: return !holds(*n.left, r);
        case Node::Type::Seq:
            if (!seqs.count(&n))
                seqs[&n] = seqRows(n);
            return seqs[&n].count(r) != 0;
        case Node::Type::Pulse: return overlaps(n, t.start(r), t.end(r));
        case Node::Type::Compare: break;
        }
        const double s = t.start(r), e = t.end(r);
        switch (n.field) {
        case Field::Decoder: return refText(t.text(r, kDecoderColumn), n);
        case Field::Line: return refText(t.text(r, kLineColumn), n);
        case Field::Kind: return refText(t.text(r, kKindColumn), n);
        case Field::Flags:
            if (n.op == Op::Has) {
                std::istringstream words(t.text(r, kFlagsColumn));
                for (std::string w; words >> w;)
                    if (lowered(w) == lowered(n.a.text))
                        return true;
                return false;
            }
            return refText(t.text(r, kFlagsColumn), n);
        case Field::Value: {
            const std::string text = t.text(r, kValueColumn);
            const auto v = numberOf(t, r);
            // A row with neither a value text nor a number meets only !=.
            if (text.empty() && !v)
                return n.op == Op::Ne;
            // A numeric compare when both the row's value and the literal are numbers; otherwise a
            // text compare, where "in" never holds.
            if (v && n.a.number)
                return refNumber(static_cast<double>(*v), n);
            return n.op != Op::In && refText(text, n);
        }
        case Field::Sample: return refNumber(s, n);
        case Field::End: return refNumber(e, n);
        // The start relative to the trigger, in samples; refTime converts the literal's seconds.
        case Field::Time: return refTime(s - kTrigger, n);
        case Field::Duration: return refTime(e - s, n);
        case Field::Gap:
            // Walks back to the nearest earlier row of the same decoder and line and measures from
            // its end to this row's start; the first row of a line has no gap and fails.
            for (std::size_t p = r; p-- > 0;)
                if (t.text(p, kDecoderColumn) == t.text(r, kDecoderColumn) &&
                    t.text(p, kLineColumn) == t.text(r, kLineColumn))
                    return refTime(s - t.end(p), n);
            return false;
        }
        return false;
    }
};

// ---- Seeded random expressions, with literals taken from the rows. ----

class Generator {
public:
    Generator(const Fixture& f, std::uint32_t seed) : f_(f), rng_(seed) {}

    std::string expression(int depth)
    {
        // At depth 0 the result is always a leaf; otherwise picks 1, 2 and 3 combine and 0, 4 and
        // 5 give a leaf, half of the six.
        const int pick = depth <= 0 ? 0 : static_cast<int>(rng_() % 6);
        switch (pick) {
        case 1: return "(" + expression(depth - 1) + ") && (" + expression(depth - 1) + ")";
        // No parentheses around ||: the parser's precedence decides the grouping, and the
        // reference walks the parsed tree, so both agree whatever it is.
        case 2: return expression(depth - 1) + " || " + expression(depth - 1);
        case 3: return "!(" + expression(depth - 1) + ")";
        default: return leaf();
        }
    }

private:
    // Literals come from random rows so that comparisons meet real values.
    std::size_t row() { return rng_() % f_.table->size(); }
    template <typename T>
    const T& one(const std::vector<T>& v) { return v[rng_() % v.size()]; }

    std::string quoted(std::string s) { return "\"" + s + "\""; }

    std::string timeText(double seconds)
    {
        char buf[48];
        // Microseconds with one decimal; at 500 ns a sample every whole number of samples prints
        // exactly, e.g. 1500 samples gives "750.0us".
        std::snprintf(buf, sizeof buf, "%.1fus", seconds * 1e6);
        return buf;
    }

    std::string leaf()
    {
        const PacketTable& t = *f_.table;
        const std::size_t r = row();
        const std::vector<std::string> cmp = {"==", "!=", "<", "<=", ">", ">="};
        switch (rng_() % 13) {
        case 0: return "decoder " + one(std::vector<std::string>{"==", "!="}) + " " + quoted(t.text(r, kDecoderColumn));
        case 1: return "line == " + quoted(t.text(r, kLineColumn));
        // "kind >" exercises the text ordering comparison.
        case 2: return "kind " + one(std::vector<std::string>{"==", "!=", ">"}) + " " + t.text(r, kKindColumn);
        case 3: {
            const auto v = numberOf(t, r);
            if (!v)
                return "value == " + quoted(t.text(r, kValueColumn));
            if (rng_() % 3 == 0)
                return "value in " + std::to_string(*v) + ".." + std::to_string(*v + rng_() % 40);
            return "value " + one(cmp) + " " + std::to_string(*v);
        }
        case 4: {
            std::string text = t.text(r, kValueColumn);
            // At most the value text's first two characters; an empty value gives contains "".
            return "value contains " + quoted(text.substr(0, std::min<std::size_t>(text.size(), 2)));
        }
        case 5: {
            std::istringstream words(t.text(r, kFlagsColumn));
            std::vector<std::string> flags;
            for (std::string w; words >> w;)
                flags.push_back(w);
            if (flags.empty())
                return "flags == \"\"";
            // A flag either whole for has, or its first three characters for contains.
            return rng_() % 2 ? "has " + one(flags) : "flags contains " + quoted(one(flags).substr(0, 3));
        }
        case 6: return "sample " + one(cmp) + " " + std::to_string(t.start(r));
        case 7: return "end in " + std::to_string(t.start(r)) + ".." + std::to_string(t.end(r) + rng_() % 500);
        case 8: return "time " + one(cmp) + " " + timeText((double(t.start(r)) - kTrigger) * kPeriod);
        case 9: return "duration " + one(cmp) + " " + timeText(double(t.end(r) - t.start(r)) * kPeriod);
        case 10: return "gap " + one(cmp) + " " + timeText(double(rng_() % 400) * kPeriod);
        case 11: {
            // A run of data rows of one line, some bytes left open.
            std::vector<std::string> bytes;
            const std::string line = t.text(r, kLineColumn);
            // Collects bytes from the following rows of row r's line and stops at the first
            // non-data row or a value above 255; the limit of 1 to 3 is redrawn at every step.
            for (std::size_t k = r; k < t.size() && bytes.size() < 1 + rng_() % 3; ++k) {
                if (t.text(k, kLineColumn) != line)
                    continue;
                const auto v = numberOf(t, k);
                if (t.text(k, kKindColumn) != "data" || !v || *v > 255)
                    break;
                // One byte in four is left open as "?".
                bytes.push_back(rng_() % 4 == 0 ? "?" : std::to_string(*v));
            }
            if (bytes.empty())
                bytes.push_back(std::to_string(rng_() % 256));
            std::string s = "seq(";
            for (std::size_t k = 0; k < bytes.size(); ++k)
                s += (k ? ", " : "") + bytes[k];
            return s + ")";
        }
        default: {
            const char* channels[] = {"A0", "A2", "A7", "A8", "A10", "A12", "B8", "B0"};
            // Widths of 1 to 40 samples, at 0.5us a sample.
            return std::string("pulse(") + channels[rng_() % 8] + (rng_() % 2 ? ", high) " : ", low) ") +
                   one(std::vector<std::string>{"<", "<=", ">", ">="}) + " " + timeText(double(1 + rng_() % 40) * kPeriod);
        }
        }
    }

    const Fixture& f_;
    std::mt19937 rng_;
};

TEST(FilterEvaluate, MatchesThePlainReferenceOnRandomExpressions)
{
    const Fixture& f = fixture();
    // Guards that the scene produced enough traffic for the random checks to mean something.
    ASSERT_GT(f.table->size(), 2000u);
    ASSERT_GT(std::count_if(f.table->lines().begin(), f.table->lines().end(),
                            [](const PacketLine& l) { return std::holds_alternative<nx::protocols::Instance>(l.settings); }),
              5);
    Generator gen(f, 20261215);
    int nonEmpty = 0;
    for (int i = 0; i < 250; ++i) {
        // Depths cycle through 0, 1, 2 and 3.
        std::string text = gen.expression(i % 4);
        Error error;
        auto query = Query::parse(text, error);
        ASSERT_TRUE(query) << text << ": " << error.describe();
        if (!query->usesRows()) {
            // sample >= 0 holds for every row, so adding it forces row mode without changing which
            // rows match.
            text = "(" + text + ") && sample >= 0"; // pulse conditions alone choose pulses, not rows
            query = Query::parse(text, error);
        }
        ASSERT_TRUE(query) << text << ": " << error.describe();
        const auto matcher = Matcher::bind(*query, f.subject(), error);
        ASSERT_TRUE(matcher) << text << ": " << error.describe();
        ASSERT_TRUE(matcher->choosesRows()) << text;
        // A fresh Reference for each expression, because its caches are keyed by this query's node
        // addresses.
        Reference ref{f, {}, {}};
        std::vector<std::uint32_t> expected;
        for (std::size_t r = 0; r < f.table->size(); ++r)
            if (ref.holds(query->root(), r))
                expected.push_back(static_cast<std::uint32_t>(r));
        ASSERT_EQ(matcher->rows(), expected) << text;
        // Counts expressions that choose some rows but not all of them.
        nonEmpty += !expected.empty() && expected.size() < f.table->size();
        // Find from a random place, both ways.
        const std::uint32_t at = f.table->start(static_cast<std::size_t>(i * 7919) % f.table->size());
        // The first expected row whose start is at or after at: what a forward search from at must
        // find.
        const auto fwd = std::lower_bound(expected.begin(), expected.end(), at,
                                          [&](std::uint32_t r, std::uint32_t s) { return f.table->start(r) < s; });
        const auto next = matcher->next(std::nullopt, at, true);
        ASSERT_EQ(next.has_value(), fwd != expected.end()) << text;
        if (next)
            EXPECT_EQ(next->row, *fwd) << text;
        if (next && fwd + 1 != expected.end()) {
            // Given a previous item, the search continues past it.
            const auto after = matcher->next(next, 0, true);
            ASSERT_TRUE(after) << text;
            EXPECT_EQ(after->row, *(fwd + 1)) << text;
        }
        // The first expected row starting after at; the one before it is the last starting at or
        // before at, which a backward search must find.
        const auto back = std::upper_bound(expected.begin(), expected.end(), at,
                                           [&](std::uint32_t s, std::uint32_t r) { return s < f.table->start(r); });
        const auto previous = matcher->next(std::nullopt, at, false);
        ASSERT_EQ(previous.has_value(), back != expected.begin()) << text;
        if (previous)
            EXPECT_EQ(previous->row, *(back - 1)) << text;
    }
    // More than 100 of the 250 expressions must choose a proper, non-empty subset of the rows.
    EXPECT_GT(nonEmpty, 100); // the expressions choose some rows, not none or all
}

TEST(FilterEvaluate, ExamplesOnKnownTraffic)
{
    const Fixture& f = fixture();
    Error error;
    auto rows = [&](const char* text) {
        const auto r = filterRows(text, f.subject(), error);
        EXPECT_TRUE(r) << text << ": " << error.describe();
        return r ? *r : std::vector<std::uint32_t>{};
    };
    for (std::uint32_t r : rows("decoder == CAN && kind == id"))
        EXPECT_EQ(f.table->text(r, kKindColumn), "id");
    EXPECT_FALSE(rows("decoder == CAN && kind == id").empty());
    EXPECT_FALSE(rows("has crc-error").empty()); // the scene's faulty CAN frame and 1-Wire ROM
    for (std::uint32_t r : rows("kind == data && value in 0x30..0x39"))
        EXPECT_EQ(f.table->text(r, kKindColumn), "data");
    // A value compares as a number: 10 == 0x0A == 0b1010.
    EXPECT_EQ(rows("value == 10"), rows("value == 0x0A"));
    EXPECT_EQ(rows("value == 10"), rows("value == 0b1010"));
    // Rows without a value (conditions) meet only !=.
    EXPECT_TRUE(rows("kind == start && value < 0xFFFF").empty());
    EXPECT_EQ(rows("kind == start && value != 1"), rows("kind == start"));
}

TEST(FilterEvaluate, PulsesAloneChooseThePulses)
{
    const Fixture& f = fixture();
    Error error;
    const auto q = Query::parse("pulse(A12, high) < 3us || pulse(A10, low) > 400us", error);
    ASSERT_TRUE(q);
    const auto m = Matcher::bind(*q, f.subject(), error);
    ASSERT_TRUE(m);
    // Pulse conditions alone give no rows; next walks the pulses instead.
    EXPECT_FALSE(m->choosesRows());
    EXPECT_TRUE(m->rows().empty());
    Reference ref{f, {}, {}};
    std::vector<Pulse> all;
    for (const Node* n : {q->root().left.get(), q->root().right.get()}) {
        // A span of 0..0 is used only to fill the pulse cache for the node.
        ref.overlaps(*n, 0, 0);
        all.insert(all.end(), ref.pulses[n].begin(), ref.pulses[n].end());
    }
    std::sort(all.begin(), all.end(), [](const Pulse& a, const Pulse& b) { return a.start < b.start; });
    ASSERT_FALSE(all.empty());
    std::optional<Item> it;
    for (const Pulse& p : all) {
        it = m->next(it, 0, true);
        ASSERT_TRUE(it);
        // A row of -1 marks an item that is a pulse with no row.
        EXPECT_EQ(it->row, -1);
        EXPECT_EQ(it->pulse, p);
    }
    EXPECT_FALSE(m->next(it, 0, true));
    EXPECT_EQ(m->first()->pulse, all.front());
    // Searching backward from past the last sample gives the last pulse.
    EXPECT_EQ(m->next(std::nullopt, f.samples.size(), false)->pulse, all.back());
}

// Every pulse is wider than zero and none is narrower: at 500 ns a sample,
// "> 0ns" chooses exactly the pulses ">= 500ns" does, and "< 0ns" none.
TEST(FilterEvaluate, AZeroTimeChoosesEveryPulseOrNone)
{
    const Fixture& f = fixture();
    auto pulses = [&](const std::string& text) {
        Error error;
        const auto q = Query::parse(text, error);
        EXPECT_TRUE(q) << text << ": " << error.describe();
        std::vector<Pulse> out;
        if (!q)
            return out;
        const auto m = Matcher::bind(*q, f.subject(), error);
        EXPECT_TRUE(m) << text << ": " << error.describe();
        // first, then next forward, until no item is left.
        for (auto it = m ? m->first() : std::nullopt; it; it = m->next(it, 0, true))
            out.push_back(*it->pulse);
        return out;
    };
    const struct {
        const char* zero;
        const char* same; // nullptr: no pulse at all
    } cases[] = {
        {"pulse(A10, high) > 0ns", "pulse(A10, high) >= 500ns"},
        {"pulse(A10, low) >= 0ns", "pulse(A10, low) >= 500ns"},
        {"pulse(A12, high) > 0", "pulse(A12, high) >= 500ns"},
        {"pulse(A10, high) < 0ns", nullptr},
        {"pulse(A10, high) <= 0ps", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<Pulse> got = pulses(c.zero);
        if (c.same == nullptr) {
            EXPECT_TRUE(got.empty()) << c.zero;
            continue;
        }
        // Widths are whole samples of 500 ns, at least one, so "> 0ns" and ">= 500ns" choose the
        // same pulses.
        EXPECT_GT(got.size(), 10u) << c.zero;
        EXPECT_EQ(got, pulses(c.same)) << c.zero;
    }
    // The plain walk over the samples agrees on every high pulse of A10.
    Error error;
    const auto q = Query::parse("pulse(A10, high) > 0ns", error);
    ASSERT_TRUE(q);
    EXPECT_EQ(pulses("pulse(A10, high) > 0ns"), refPulses(f.samples, q->root()));
}

TEST(FilterEvaluate, ARowMatchedByAPulseCarriesThePulse)
{
    const Fixture& f = fixture();
    Error error;
    const auto q = Query::parse("decoder == I2S && pulse(A12, high) < 3us", error);
    ASSERT_TRUE(q);
    const auto m = Matcher::bind(*q, f.subject(), error);
    ASSERT_TRUE(m);
    const auto it = m->first();
    ASSERT_TRUE(it);
    ASSERT_TRUE(it->pulse);
    // The pulse carried by the row overlaps the row's span.
    EXPECT_LE(it->pulse->start, it->end);
    EXPECT_GE(it->pulse->end, it->start);
}

TEST(FilterEvaluate, TimesOnAnExternalClockAreAnErrorNotAnEmptyResult)
{
    Fixture f = fixture();
    Subject s = f.subject();
    // A sample period of 0 is an external clock: times, pulse widths and gaps cannot be converted,
    // so each is an error with a column.
    s.samplePeriod = 0;
    for (const char* text : {"kind == data && time > 1ms", "pulse(A1, high) < 1us", "gap < 1us"}) {
        Error error;
        EXPECT_FALSE(filterRows(text, s, error)) << text;
        EXPECT_NE(error.message.find("external clock"), std::string::npos) << error.describe();
        EXPECT_GT(error.column, 0);
    }
    Error error;
    // Sample numbers and flags need no period, so this still works.
    EXPECT_TRUE(filterRows("sample > 10 && has ACK", s, error));
}

TEST(FilterEvaluate, NoTableMeansNoRows)
{
    const Fixture& f = fixture();
    Subject s = f.subject();
    // With no table a row filter gives an empty list, not an error, while pulses are still found
    // from the samples.
    s.table = nullptr;
    Error error;
    const auto rows = filterRows("kind == data", s, error);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    const auto q = Query::parse("pulse(A12, high) < 3us", error);
    EXPECT_TRUE(Matcher::bind(*q, s, error)->first().has_value());
}

} // namespace
