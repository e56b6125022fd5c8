/*
 * Evaluates a parsed filter tree over one capture's decoded-packet table, 64 rows at a time. bind
 * copies the query and prepares each leaf once, keyed by node address: per-line hit tables for
 * text fields, a row bitset for seq, pulse lists for pulse conditions, and previous-row ends for
 * gap. block walks the tree with a mask of rows still undecided, and leaves read row fields
 * through a one-block cache. When the expression looks at no row field, bind instead gathers,
 * sorts and dedups every found pulse and keeps those over which the whole tree holds; first and
 * next then walk that list.
 */
#include "nx/filter/Matcher.h"

#include <nx/decoders/PacketTable.h>
#include <nx/protocols/protocol.h>

#include <algorithm>
#include <unordered_map>

namespace nx::filter {

namespace {

using nx::decoders::PacketLine;
using nx::decoders::PacketTable;

// A block's rows fit one uint64_t mask, bit k being row first + k; block, scanRows and rows build
// their masks on kBlock being 64.
constexpr std::size_t kBlock = 64;

// Whether a text compares with a literal's text by `op`.
bool textHolds(std::string_view text, Op op, const Node& n)
{
    // Eq, Ne and Contains ignore ASCII case, but the ordering ops compare bytes with case, so
    // "abc" < "B" is false because 'a' sorts after 'B'.
    switch (op) {
    case Op::Eq: return equalsNoCase(text, n.a.text);
    case Op::Ne: return !equalsNoCase(text, n.a.text);
    case Op::Lt: return text < std::string_view(n.a.text);
    case Op::Le: return text <= std::string_view(n.a.text);
    case Op::Gt: return text > std::string_view(n.a.text);
    case Op::Ge: return text >= std::string_view(n.a.text);
    case Op::Contains: return containsNoCase(text, n.a.text);
    // A search, not a full match: the regex compiled at parse time may hit anywhere in the text.
    case Op::Match: return std::regex_search(text.begin(), text.end(), *n.regex);
    case Op::In:
    // In and Has have no text meaning here, so they never hold.
    case Op::Has: break;
    }
    return false;
}

// Whether a number compares with the node's literal(s) by its op.
bool numberHolds(double v, const Node& n)
{
    switch (n.op) {
    case Op::Eq: return v == n.a.value;
    case Op::Ne: return v != n.a.value;
    case Op::Lt: return v < n.a.value;
    case Op::Le: return v <= n.a.value;
    case Op::Gt: return v > n.a.value;
    case Op::Ge: return v >= n.a.value;
    // In is inclusive at both ends: 3 in 3..5 holds, as does 5.
    case Op::In: return n.a.value <= v && v <= n.b.value;
    default: return false;
    }
}

// Compares a row's unsigned value exactly when the literal is whole, so values above 2^53 are not
// rounded on the way through double.
bool wholeHolds(std::uint64_t v, const Node& n)
{
    // A literal such as 2.5, or an In whose upper bound is not whole, falls back to the double
    // comparison.
    if (!n.a.integer || (n.op == Op::In && !n.b.integer))
        return numberHolds(static_cast<double>(v), n);
    const std::uint64_t a = n.a.whole;
    switch (n.op) {
    case Op::Eq: return v == a;
    case Op::Ne: return v != a;
    case Op::Lt: return v < a;
    case Op::Le: return v <= a;
    case Op::Gt: return v > a;
    case Op::Ge: return v >= a;
    case Op::In: return a <= v && v <= n.b.whole;
    default: return false;
    }
}

// What a leaf needs, prepared once for the subject.
struct Prepared {
    std::vector<char> lineHit;                  // decoder, line: by line
    std::vector<std::vector<char>> kindHit;     // kind: by line, by kind index
    std::vector<std::uint32_t> flagMask;        // has: by line
    // Mutable because flagsTextHolds fills it during const evaluation; each distinct flag-bit
    // combination of a line has its text compared once.
    mutable std::vector<std::unordered_map<std::uint32_t, char>> flagsHit; // flags text: by line, by flag bits (filled as met)
    // Bit r % 64 of word r / 64 is set when a matching byte sequence begins at row r.
    std::vector<std::uint64_t> seqRows;         // seq: a bit per row
    Pulses pulses;                              // pulse: in time order
};

} // namespace

struct Matcher::Impl {
    Query query; // keeps the expression alive
    const Node* root = nullptr;
    Subject subject;
    const PacketTable* table = nullptr;
    bool rowsChosen = true;
    // prepare creates an entry for every Seq and Pulse leaf and, when there is a table, every
    // Compare leaf; leafBlock and spanHolds read it with at().
    std::unordered_map<const Node*, Prepared> prepared;
    std::vector<std::int64_t> previousEnd; // gap: the previous row of the same line's end, -1 for none
    // Sorted by start then end, with no duplicates; only pulses over which the whole expression
    // holds.
    std::vector<Pulse> pulseItems;         // pulse conditions alone: every candidate pulse

    std::size_t rowCount() const { return table != nullptr ? table->size() : 0; }

    // table->line(r) refers into the lines() array, so the pointer difference is the line's index.
    std::size_t lineOf(std::size_t r) const
    {
        return static_cast<std::size_t>(&table->line(r) - table->lines().data());
    }

    // Only for lines whose settings hold a protocol Instance: callers test holds_alternative
    // first, or hold a protocol row.
    const nx::protocols::Protocol& protocolOf(std::size_t line) const
    {
        return *std::get<nx::protocols::Instance>(table->lines()[line].settings).protocol;
    }

    // Depth-first over the tree; && on And and Or stops at the first leaf that cannot be answered,
    // leaving its error set.
    bool prepare(const Node& n, Error& error, const std::atomic<bool>* stop)
    {
        switch (n.type) {
        case Node::Type::And:
        case Node::Type::Or: return prepare(*n.left, error, stop) && prepare(*n.right, error, stop);
        case Node::Type::Not: return prepare(*n.left, error, stop);
        // A seq's whole row bitset is computed here at bind time, not per block.
        case Node::Type::Seq: prepared[&n].seqRows = seqRows(n); return true;
        case Node::Type::Pulse:
            // Pulse widths are compared in seconds, so a capture without a sample period cannot
            // answer.
            if (subject.samplePeriod <= 0) {
                error = {n.column, "pulse needs a time base; this capture was taken on an external clock"};
                return false;
            }
            prepared[&n].pulses = findPulses(subject.samples, n.channel, n.high, n.op, n.a.value,
                                             subject.samplePeriod, stop);
            return true;
        case Node::Type::Compare: break;
        }
        // Checked before the table test, so a time field on an external clock fails even when
        // there are no rows.
        if (isTimeField(n.field) && subject.samplePeriod <= 0) {
            error = {n.column, std::string(fieldName(n.field)) +
                                   " is a time; this capture was taken on an external clock and has none"};
            return false;
        }
        // Without a table there are no rows to prepare for; only the time check above applies.
        if (table == nullptr)
            return true;
        Prepared& p = prepared[&n];
        const auto& lines = table->lines();
        switch (n.field) {
        case Field::Decoder:
        case Field::Line:
            // One entry per line: decoder compares the line's decoder name, line the line's own
            // name.
            for (const auto& l : lines)
                p.lineHit.push_back(textHolds(n.field == Field::Decoder ? l.decoder : l.name, n.op, n) ? 1 : 0);
            break;
        case Field::Kind:
            p.kindHit.resize(lines.size());
            for (std::size_t l = 0; l < lines.size(); ++l) {
                std::vector<char>& hit = p.kindHit[l];
                // 256 slots because a row's kind is kept as a uint8_t, so any kind index lands in
                // the table; kinds past the protocol's list compare as an empty text, so kind !=
                // "x" holds for them.
                hit.assign(256, 0);
                if (std::holds_alternative<nx::protocols::Instance>(lines[l].settings)) {
                    const auto& kinds = protocolOf(l).kinds;
                    for (std::size_t k = 0; k < kinds.size() && k < 256; ++k)
                        hit[k] = textHolds(kinds[k], n.op, n) ? 1 : 0;
                    for (std::size_t k = kinds.size(); k < 256; ++k)
                        hit[k] = textHolds("", n.op, n) ? 1 : 0;
                } else {
                    // Lines without a protocol instance name only the first five frame kinds; any
                    // other kind stays 0 and never matches.
                    for (std::size_t k = 0; k < 5; ++k)
                        hit[k] = textHolds(nx::decode::kindText(static_cast<nx::decode::FrameKind>(k)), n.op, n) ? 1 : 0;
                }
            }
            break;
        case Field::Flags:
            // has: a per-line mask of the flag bits whose name equals the literal; if bit 2 is
            // named "nak", the mask is 4 and a row matches when its flags share a bit with it.
            if (n.op == Op::Has) {
                for (std::size_t l = 0; l < lines.size(); ++l) {
                    std::uint32_t mask = 0;
                    if (std::holds_alternative<nx::protocols::Instance>(lines[l].settings)) {
                        const auto& flags = protocolOf(l).flags;
                        for (std::size_t b = 0; b < flags.size() && b < 32; ++b)
                            if (equalsNoCase(flags[b], n.a.text))
                                mask |= 1u << b;
                    } else {
                        // Frame lines: each of the 16 flag bits is named by flagsText of that bit
                        // alone.
                        for (int b = 0; b < 16; ++b)
                            if (equalsNoCase(nx::decode::flagsText(static_cast<std::uint16_t>(1u << b)), n.a.text))
                                mask |= 1u << b;
                    }
                    p.flagMask.push_back(mask);
                }
            } else {
                // Other ops on flags compare the flags column text; the per-line caches are filled
                // while rows are evaluated.
                p.flagsHit.resize(lines.size());
            }
            break;
        case Field::Gap:
            // The previous-end array serves every gap leaf in the tree and is built only once.
            if (previousEnd.empty())
                previousEnds();
            break;
        default: break;
        }
        return true;
    }

    // For each row, the end of the previous row on the same line, or -1 for a line's first row;
    // with line A at rows 0 (end 10) and 3, row 3 gets 10.
    void previousEnds()
    {
        const std::size_t n = rowCount();
        previousEnd.assign(n, -1);
        std::vector<std::int64_t> last(table->lines().size(), -1);
        for (std::size_t r = 0; r < n; ++r) {
            const std::size_t l = lineOf(r);
            previousEnd[r] = last[l];
            last[l] = table->end(r);
        }
    }

    // The row is a data row of its line; `value` its number.
    bool dataRow(std::size_t r, std::uint64_t& value) const
    {
        // A protocol row counts as data only when it carries a number (bits set, no text) and its
        // kind is named exactly "data".
        if (table->isProtocolRow(r)) {
            const auto& f = table->protocolFrame(r);
            const auto& kinds = protocolOf(lineOf(r)).kinds;
            if (f.text != 0 || f.bits == 0 || f.kind >= kinds.size() || kinds[f.kind] != "data")
                return false;
            value = f.value;
            return true;
        }
        const auto& f = table->frame(r);
        value = f.value;
        return f.kind == nx::decode::FrameKind::Data;
    }

    // Marks each row where a run of consecutive data rows of one line begins that matches the byte
    // pattern; a non-data row of that line breaks the run, while rows of other lines do not. For
    // the pattern 12 ?, data rows 0x12 at row 5 and 0x34 at row 8 of one line mark row 5.
    std::vector<std::uint64_t> seqRows(const Node& n) const
    {
        const std::size_t rows = rowCount();
        std::vector<std::uint64_t> bits((rows + 63) / 64, 0);
        if (rows == 0)
            return bits;
        const std::size_t len = n.bytes.size();
        // Per line: the rows and values of its current run of data rows, the
        // last `len` of them in a ring.
        struct Run {
            std::vector<std::uint32_t> rows;
            std::vector<std::uint64_t> values;
            std::size_t count = 0;
        };
        std::vector<Run> runs(table->lines().size());
        for (auto& run : runs) {
            run.rows.resize(len);
            run.values.resize(len);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            Run& run = runs[lineOf(r)];
            std::uint64_t v = 0;
            if (!dataRow(r, v)) {
                run.count = 0;
                continue;
            }
            // The run's last len values sit in a ring, entry count going to slot count % len.
            run.rows[run.count % len] = static_cast<std::uint32_t>(r);
            run.values[run.count % len] = v;
            ++run.count;
            if (run.count < len)
                continue;
            // first is the run index of the window's oldest entry, so entry first + k sits in slot
            // (first + k) % len.
            const std::size_t first = run.count - len;
            bool all = true;
            for (std::size_t k = 0; k < len && all; ++k)
                all = n.bytes[k] < 0 || run.values[(first + k) % len] == static_cast<std::uint64_t>(n.bytes[k]);
            if (all) {
                // The bit goes on the sequence's first row, so a match lands where the bytes
                // start.
                const std::uint32_t at = run.rows[first % len];
                bits[at / 64] |= std::uint64_t{1} << (at % 64);
            }
        }
        return bits;
    }

    static const Pulse* overlapping(const Pulses& pulses, std::uint32_t start, std::uint32_t end)
    {
        // Finds the first pulse ending at or after start; this relies on ends increasing in start
        // order, as they do for pulses of one level on one channel.
        const auto it = std::lower_bound(pulses.begin(), pulses.end(), start,
                                         [](const Pulse& p, std::uint32_t s) { return p.end < s; });
        return it != pulses.end() && it->start <= end ? &*it : nullptr;
    }

    // What the leaves read of the rows of one block, fetched once a block.
    struct RowBlock {
        // -1 so that no block counts as fetched yet.
        std::size_t first = static_cast<std::size_t>(-1);
        std::uint32_t line[kBlock];
        std::uint32_t flags[kBlock];
        std::uint32_t start[kBlock];
        std::uint32_t end[kBlock];
        std::uint64_t value[kBlock];
        std::uint8_t kind[kBlock];
        std::uint8_t has[kBlock]; // kNoValue, kNumber, kText
    };
    static constexpr std::uint8_t kNoValue = 0, kNumber = 1, kText = 2;
    // The block last fetched: every leaf evaluating the same block reads the same rows, so each
    // field is fetched once a block rather than once a leaf.
    mutable RowBlock rows_;

    const RowBlock& rowsAt(std::size_t first) const
    {
        RowBlock& b = rows_;
        if (b.first == first)
            return b;
        b.first = first;
        // Clipped at the table's end, so the last block, or one starting at an unaligned row, may
        // be short.
        const std::size_t count = std::min(kBlock, rowCount() - first);
        const PacketLine* lines = table->lines().data();
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t r = first + k;
            b.line[k] = static_cast<std::uint32_t>(&table->line(r) - lines);
            if (table->isProtocolRow(r)) {
                const auto& f = table->protocolFrame(r);
                b.flags[k] = f.flags;
                b.start[k] = f.start;
                b.end[k] = f.end;
                b.value[k] = f.value;
                b.kind[k] = f.kind;
                // A protocol row's text value takes precedence over its number.
                b.has[k] = f.text != 0 ? kText : f.bits != 0 ? kNumber : kNoValue;
            } else {
                const auto& f = table->frame(r);
                b.flags[k] = f.flags;
                b.start[k] = f.start;
                b.end[k] = f.end;
                b.value[k] = f.value;
                b.kind[k] = static_cast<std::uint8_t>(f.kind);
                // Frame rows carry a number only for address and data kinds.
                b.has[k] = f.kind == nx::decode::FrameKind::Address || f.kind == nx::decode::FrameKind::Data
                               ? kNumber
                               : kNoValue;
            }
        }
        return b;
    }

    bool valueHolds(const RowBlock& b, std::size_t k, const Node& n) const
    {
        // A row without a value matches only !=, so value != 5 holds on it.
        if (b.has[k] == kNoValue)
            return n.op == Op::Ne;
        if (b.has[k] == kNumber && n.a.number)
            return wholeHolds(b.value[k], n);
        // Otherwise the value column's text in the subject's format is compared; In has no text
        // form and fails.
        if (n.op == Op::In)
            return false;
        return textHolds(table->text(b.first + k, nx::decoders::kValueColumn, subject.valueFormat), n.op, n);
    }

    bool flagsTextHolds(const RowBlock& b, std::size_t k, const Node& n, const Prepared& p) const
    {
        // Cached per line by flag bits, since the flags text depends on both.
        auto& cache = p.flagsHit[b.line[k]];
        const auto it = cache.find(b.flags[k]);
        if (it != cache.end())
            return it->second != 0;
        const bool hit = textHolds(table->text(b.first + k, nx::decoders::kFlagsColumn), n.op, n);
        cache.emplace(b.flags[k], hit ? 1 : 0);
        return hit;
    }

    bool timeHolds(double samples, const Node& n) const
    {
        // Samples become seconds in samplesHold, which counts a span within a billionth of the
        // limit as equal to it.
        return samplesHold(samples, n.op, n.a.value, n.b.value, subject.samplePeriod);
    }

    // The leaf's rows among `care`, as bits; one loop a field.
    std::uint64_t leafBlock(const Node& n, std::size_t first, std::uint64_t care) const
    {
        const Prepared& p = prepared.at(&n);
        // An aligned block reads one precomputed word; any other start splices two words in
        // seqBits.
        if (n.type == Node::Type::Seq)
            return care & (first % 64 == 0 ? p.seqRows[first / 64] : seqBits(p, first));
        const RowBlock& b = rowsAt(first);
        std::uint64_t out = 0;
        auto each = [&](auto holds) {
            // Visits only the set bits of care, lowest first: ctz gives the row offset and c &= c
            // - 1 clears that bit, so rows outside care are never evaluated.
            for (std::uint64_t c = care; c != 0; c &= c - 1) {
                const auto k = static_cast<std::size_t>(__builtin_ctzll(c));
                if (holds(k))
                    out |= std::uint64_t{1} << k;
            }
        };
        if (n.type == Node::Type::Pulse) {
            // A pulse leaf over rows holds when one of its pulses overlaps the row's samples.
            each([&](std::size_t k) { return overlapping(p.pulses, b.start[k], b.end[k]) != nullptr; });
            return out;
        }
        switch (n.field) {
        case Field::Decoder:
        case Field::Line: each([&](std::size_t k) { return p.lineHit[b.line[k]] != 0; }); break;
        case Field::Kind: each([&](std::size_t k) { return p.kindHit[b.line[k]][b.kind[k]] != 0; }); break;
        case Field::Value: each([&](std::size_t k) { return valueHolds(b, k, n); }); break;
        case Field::Flags:
            if (n.op == Op::Has)
                each([&](std::size_t k) { return (b.flags[k] & p.flagMask[b.line[k]]) != 0; });
            else
                each([&](std::size_t k) { return flagsTextHolds(b, k, n, p); });
            break;
        case Field::Sample: each([&](std::size_t k) { return numberHolds(static_cast<double>(b.start[k]), n); }); break;
        case Field::End: each([&](std::size_t k) { return numberHolds(static_cast<double>(b.end[k]), n); }); break;
        case Field::Time: {
            const double trigger = static_cast<double>(subject.triggerSample);
            // Time counts from the trigger sample, so rows before it have negative times.
            each([&](std::size_t k) { return timeHolds(static_cast<double>(b.start[k]) - trigger, n); });
            break;
        }
        case Field::Duration:
            each([&](std::size_t k) { return timeHolds(static_cast<double>(b.end[k] - b.start[k]), n); });
            break;
        case Field::Gap:
            each([&](std::size_t k) {
                // A line's first row has no previous end and never matches a gap.
                const std::int64_t before = previousEnd[first + k];
                return before >= 0 && timeHolds(static_cast<double>(b.start[k]) - static_cast<double>(before), n);
            });
            break;
        }
        return out;
    }

    // Bits first .. first + 63 of a seq's rows when the block is not aligned.
    static std::uint64_t seqBits(const Prepared& p, std::size_t first)
    {
        // For first = 70: w = 1, s = 6; lo brings rows 70..127 into bits 0..57, hi adds rows
        // 128..133 from the next word. s is never 0 here, since aligned blocks use the stored
        // word.
        const std::size_t w = first / 64, s = first % 64;
        const std::uint64_t lo = p.seqRows[w] >> s;
        const std::uint64_t hi = w + 1 < p.seqRows.size() ? p.seqRows[w + 1] << (64 - s) : 0;
        return lo | hi;
    }

    // The rows first + k (bit k of `care`) that match, as bits.
    std::uint64_t block(const Node& n, std::size_t first, std::uint64_t care) const
    {
        // The mask narrows down the tree: And asks its right side only about rows the left
        // matched, Or only about rows the left missed, and Not complements within care. With care
        // 0b1111 and an Or whose left gives 0b0101, the right is asked about 0b1010.
        switch (n.type) {
        case Node::Type::And: {
            const std::uint64_t a = block(*n.left, first, care);
            return a == 0 ? 0 : block(*n.right, first, a);
        }
        case Node::Type::Or: {
            const std::uint64_t a = block(*n.left, first, care);
            const std::uint64_t rest = care & ~a;
            return rest == 0 ? a : a | block(*n.right, first, rest);
        }
        case Node::Type::Not: return care & ~block(*n.left, first, care);
        default: return leafBlock(n, first, care);
        }
    }

    // Pulse conditions alone, over one pulse's samples.
    bool spanHolds(const Node& n, std::uint32_t start, std::uint32_t end) const
    {
        // Used only for expressions of pulse conditions alone; any other leaf counts as false.
        switch (n.type) {
        case Node::Type::And: return spanHolds(*n.left, start, end) && spanHolds(*n.right, start, end);
        case Node::Type::Or: return spanHolds(*n.left, start, end) || spanHolds(*n.right, start, end);
        case Node::Type::Not: return !spanHolds(*n.left, start, end);
        case Node::Type::Pulse: return overlapping(prepared.at(&n).pulses, start, end) != nullptr;
        default: return false;
        }
    }

    // Appends every condition's pulses as they come, unsorted; bind sorts and dedups them.
    void collectPulses(const Node& n, std::vector<Pulse>& out) const
    {
        if (n.type == Node::Type::Pulse) {
            const auto& p = prepared.at(&n).pulses;
            out.insert(out.end(), p.begin(), p.end());
        } else if (n.left) {
            collectPulses(*n.left, out);
            if (n.right)
                collectPulses(*n.right, out);
        }
    }

    // The first pulse of any condition that overlaps the span, to centre on.
    std::optional<Pulse> pulseIn(const Node& n, std::uint32_t start, std::uint32_t end) const
    {
        // Over the whole tree, including under Not, the earliest-starting pulse of any condition
        // that overlaps the span.
        if (n.type == Node::Type::Pulse) {
            if (const Pulse* p = overlapping(prepared.at(&n).pulses, start, end))
                return *p;
            return std::nullopt;
        }
        std::optional<Pulse> best;
        for (const Node* c : {n.left.get(), n.right.get()}) {
            if (c == nullptr)
                continue;
            const auto p = pulseIn(*c, start, end);
            if (p && (!best || p->start < best->start))
                best = p;
        }
        return best;
    }

    Item rowItem(std::size_t r) const
    {
        Item it;
        it.row = static_cast<std::int64_t>(r);
        it.start = table->start(r);
        it.end = table->end(r);
        // The pulse to centre on, if any condition's pulse overlaps the row.
        it.pulse = pulseIn(*root, it.start, it.end);
        return it;
    }

    // The first matching row from `from` forward, or the last from it back.
    std::optional<std::size_t> scanRows(std::size_t from, bool forward) const
    {
        const std::size_t n = rowCount();
        // A start past the last row finds nothing.
        if (n == 0 || from >= n)
            return std::nullopt;
        // Starts at the aligned block holding from, so later blocks stay aligned.
        std::size_t first = from / kBlock * kBlock;
        for (;;) {
            const std::size_t count = std::min(kBlock, n - first);
            std::uint64_t care = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
            if (first <= from && from < first + count) {
                const std::size_t k = from - first;
                // In from's own block, forward keeps bits k and up, backward bits 0..k; for k = 3
                // backward the mask is (2 << 3) - 1 = 0b1111, and k = 63 keeps the whole word.
                care &= forward ? ~std::uint64_t{0} << k : (k == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << k) - 1);
            }
            const std::uint64_t hits = block(*root, first, care);
            if (hits != 0)
                return first + static_cast<std::size_t>(forward ? __builtin_ctzll(hits) : 63 - __builtin_clzll(hits));
            if (forward) {
                first += kBlock;
                if (first >= n)
                    return std::nullopt;
            } else {
                if (first == 0)
                    return std::nullopt;
                first -= kBlock;
            }
        }
    }
};

Matcher::Matcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Matcher::~Matcher() = default;

std::unique_ptr<Matcher> Matcher::bind(const Query& query, const Subject& subject, Error& error,
                                       const std::atomic<bool>* stop)
{
    auto impl = std::make_unique<Impl>();
    // Impl holds its own copy of the query; root points into that tree, and the prepared entries
    // are keyed by its node addresses.
    impl->query = query;
    impl->root = &impl->query.root();
    impl->subject = subject;
    impl->table = subject.table;
    impl->rowsChosen = query.usesRows();
    // A bind that fails returns no matcher, with error set by prepare.
    if (!impl->prepare(*impl->root, error, stop))
        return nullptr;
    // Pulse conditions alone: every found pulse is a candidate, kept when the whole expression
    // holds over its own samples; pulse(a) && !pulse(b) keeps the first condition's pulses that no
    // pulse of the second overlaps.
    if (!impl->rowsChosen) {
        std::vector<Pulse> all;
        impl->collectPulses(*impl->root, all);
        std::sort(all.begin(), all.end(),
                  [](const Pulse& a, const Pulse& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
        // unique needs the sort, so equal pulses found by two conditions sit side by side.
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (const Pulse& p : all)
            if (impl->spanHolds(*impl->root, p.start, p.end))
                impl->pulseItems.push_back(p);
    }
    return std::unique_ptr<Matcher>(new Matcher(std::move(impl)));
}

bool Matcher::choosesRows() const { return impl_->rowsChosen; }

std::vector<std::uint32_t> Matcher::rows(const std::atomic<bool>* stop) const
{
    std::vector<std::uint32_t> out;
    if (!impl_->rowsChosen)
        return out;
    const std::size_t n = impl_->rowCount();
    for (std::size_t first = 0; first < n; first += kBlock) {
        // first steps by 64, so stop is read once every 65536 rows.
        if ((first & 0xFFFF) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            break;
        const std::size_t count = std::min(kBlock, n - first);
        const std::uint64_t care = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        for (std::uint64_t hits = impl_->block(*impl_->root, first, care); hits != 0; hits &= hits - 1)
            out.push_back(static_cast<std::uint32_t>(first + static_cast<std::size_t>(__builtin_ctzll(hits))));
    }
    return out;
}

bool Matcher::rowMatches(std::size_t row) const
{
    // A care mask of 1 evaluates only this row, as bit 0 of a block that starts at it.
    return impl_->rowsChosen && row < impl_->rowCount() && impl_->block(*impl_->root, row, 1) != 0;
}

std::optional<Item> Matcher::first() const { return next(std::nullopt, 0, true); }

std::optional<Item> Matcher::next(const std::optional<Item>& from, std::uint32_t sample, bool forward) const
{
    const Impl& m = *impl_;
    if (m.rowsChosen) {
        const std::size_t n = m.rowCount();
        std::size_t at = 0;
        // From a row, step one row in the chosen direction and scan from there; going back from
        // row 0 finds nothing.
        if (from && from->row >= 0) {
            if (!forward && from->row == 0)
                return std::nullopt;
            at = static_cast<std::size_t>(forward ? from->row + 1 : from->row - 1);
        } else {
            // Rows are in order of their first samples.
            std::size_t lo = 0, hi = n;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                // Forward, lo ends at the first row starting at or after sample; backward, at the
                // first starting after it, so lo - 1 is the last starting at or before it. With
                // starts 10, 20, 30 and sample 20: forward gives row 1, backward lo = 2 and at =
                // 1.
                if (forward ? m.table->start(mid) < sample : m.table->start(mid) <= sample)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (!forward && lo == 0)
                return std::nullopt;
            at = forward ? lo : lo - 1;
        }
        const auto row = m.scanRows(at, forward);
        if (!row)
            return std::nullopt;
        return m.rowItem(*row);
    }
    // Pulse items are in start order; searched linearly.
    const auto& items = m.pulseItems;
    auto item = [](const Pulse& p) { return Item{-1, p.start, p.end, p}; };
    if (forward) {
        // From an item, strictly after its start so the same item is not returned again; from a
        // sample, at or after it.
        const std::uint32_t after = from ? from->start : sample;
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const Pulse& p) { return from ? p.start > after : p.start >= after; });
        if (it == items.end())
            return std::nullopt;
        return item(*it);
    }
    const std::uint32_t before = from ? from->start : sample;
    const auto it = std::find_if(items.rbegin(), items.rend(),
                                 [&](const Pulse& p) { return from ? p.start < before : p.start <= before; });
    if (it == items.rend())
        return std::nullopt;
    return item(*it);
}

std::optional<std::vector<std::uint32_t>> filterRows(std::string_view text, const Subject& subject, Error& error,
                                                     const std::atomic<bool>* stop)
{
    const auto query = Query::parse(text, error);
    if (!query)
        return std::nullopt;
    const auto matcher = Matcher::bind(*query, subject, error, stop);
    if (!matcher)
        return std::nullopt;
    return matcher->rows(stop);
}

} // namespace nx::filter
