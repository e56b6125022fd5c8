#include "CaptureLiteralFrame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace nx::files {

static_assert(std::endian::native == std::endian::little, "the bit writer stores its word as it is in memory");

namespace {

constexpr std::size_t kBlockBytes = kLiteralBlockBytes; // the largest block a frame holds
constexpr std::size_t kMinCodedBlock = 1024;    // smaller blocks go in as they are
constexpr unsigned kMaxCodeBits = 11;           // the longest code a decoder takes
constexpr unsigned kWeightLog = 6;              // the weights' table: 64 states
constexpr std::size_t kFrameHead = 4 + 1 + 4;   // magic, descriptor, content size
constexpr std::size_t kBlockHead = 3;
constexpr std::size_t kSlack = 8; // the bit writer stores a whole word at a time

void putLE(std::uint8_t* p, std::uint64_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bits from the low end of each byte up. A decoder reads a stream ended by
// close() from its end backwards: what was added last comes out first.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* at) : start_(at), p_(at) {}

    // At most 56 bits between two flushes.
    void add(std::uint64_t value, unsigned bits)
    {
        acc_ |= value << used_;
        used_ += bits;
    }
    // Stores the whole word and keeps the bits of an unfinished byte.
    void flush()
    {
        std::memcpy(p_, &acc_, 8);
        p_ += used_ >> 3;
        acc_ = (used_ & ~7u) == 64 ? 0 : acc_ >> (used_ & ~7u);
        used_ &= 7;
    }
    // The bytes written, the unfinished one included.
    std::size_t bytes()
    {
        flush();
        return static_cast<std::size_t>(p_ - start_) + (used_ != 0 ? 1 : 0);
    }
    // Ends a backward stream with the bit that marks where its bits begin.
    std::size_t close()
    {
        add(1, 1);
        return bytes();
    }

private:
    std::uint8_t* start_;
    std::uint8_t* p_;
    std::uint64_t acc_ = 0;
    unsigned used_ = 0;
};

using Counts = std::array<std::uint32_t, 256>;

// Lengths of an optimal prefix code for the counts (two symbols at least).
// Returns the longest length.
unsigned huffmanLengths(const Counts& count, std::array<std::uint8_t, 256>& len)
{
    std::array<std::uint16_t, 256> order{};
    unsigned m = 0;
    for (unsigned s = 0; s < 256; ++s)
        if (count[s] != 0)
            order[m++] = static_cast<std::uint16_t>(s);
    std::stable_sort(order.begin(), order.begin() + m,
                     [&count](std::uint16_t a, std::uint16_t b) { return count[a] < count[b]; });
    // Leaves 0..m-1 in rising weight, the joined nodes after them: joined
    // nodes come out in rising weight too, so two queues replace a heap.
    std::array<std::uint64_t, 511> weight{};
    std::array<std::uint16_t, 511> parent{};
    for (unsigned i = 0; i < m; ++i)
        weight[i] = count[order[i]];
    unsigned leaf = 0, joined = m, next = m;
    const auto lightest = [&]() -> unsigned {
        if (leaf < m && (joined == next || weight[leaf] <= weight[joined]))
            return leaf++;
        return joined++;
    };
    for (; next < 2 * m - 1; ++next) {
        const unsigned a = lightest();
        const unsigned b = lightest();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<std::uint16_t>(next);
    }
    std::array<std::uint8_t, 511> depth{};
    unsigned longest = 0;
    for (int i = static_cast<int>(2 * m) - 3; i >= 0; --i) {
        depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
        if (i < static_cast<int>(m)) {
            len[order[i]] = depth[i];
            longest = std::max<unsigned>(longest, depth[i]);
        }
    }
    return longest;
}

// A prefix code no longer than kMaxCodeBits: where the optimal one is
// longer, the counts are halved until it is not (a flatter spread gives
// shorter long codes). Returns the longest length.
unsigned limitedLengths(Counts count, std::array<std::uint8_t, 256>& len)
{
    for (;;) {
        len.fill(0);
        const unsigned longest = huffmanLengths(count, len);
        if (longest <= kMaxCodeBits)
            return longest;
        for (auto& c : count)
            c = (c + 1) / 2;
    }
}

// The Huffman table as a decoder rebuilds it from the weights: the longest
// codes first, the lowest values to them, symbols in order within a length.
// Each entry holds the code in its low 16 bits and its length above.
void assignCodes(const std::array<std::uint8_t, 256>& len, unsigned longest, std::array<std::uint32_t, 256>& code)
{
    std::uint32_t next = 0;
    for (unsigned l = longest; l >= 1; --l) {
        for (unsigned s = 0; s < 256; ++s)
            if (len[s] == l)
                code[s] = next++ | l << 16;
        next >>= 1;
    }
}

// The weights, symbols 0..n-1, under two interleaved FSE states sharing one
// table, as a decoder expects them: returns the bytes written after the
// header byte (at most 127), or 0 where that does not fit or cannot be done.
std::size_t packWeights(const std::uint8_t* w, unsigned n, std::uint8_t* out)
{
    constexpr unsigned kStates = 1u << kWeightLog;
    std::array<unsigned, 16> hist{};
    for (unsigned i = 0; i < n; ++i)
        ++hist[w[i]];
    unsigned last = 0, distinct = 0;
    for (unsigned v = 0; v < 16; ++v) {
        if (hist[v] != 0) {
            last = v;
            ++distinct;
        }
    }
    // A single value gives states that read no bits, and then a decoder
    // cannot tell where the weights end.
    if (distinct < 2 || n < 3)
        return 0;

    // The counts scaled to the table's size, each seen value at least 1.
    std::array<int, 16> norm{};
    int sum = 0;
    for (unsigned v = 0; v <= last; ++v) {
        if (hist[v] != 0)
            norm[v] = std::max(1, static_cast<int>(hist[v] * kStates / n));
        sum += norm[v];
    }
    while (sum != static_cast<int>(kStates)) {
        // The largest count takes up the rounding (one that can give).
        unsigned big = 0;
        for (unsigned v = 0; v <= last; ++v)
            if (norm[v] > norm[big])
                big = v;
        if (sum > static_cast<int>(kStates) && norm[big] <= 1)
            return 0;
        const int step = sum < static_cast<int>(kStates) ? 1 : -1;
        norm[big] += step;
        sum += step;
    }

    // The table's description: the counts in as few bits as the remaining
    // total allows, runs of absent values as 2-bit repeat fields.
    BitWriter head(out);
    head.add(kWeightLog - 5, 4);
    int remaining = kStates + 1;
    int threshold = kStates;
    unsigned nbBits = kWeightLog + 1;
    for (unsigned v = 0; v <= last;) {
        const int count = norm[v];
        int value = count + 1;
        const int max = 2 * threshold - 1 - remaining;
        if (value < max) {
            head.add(static_cast<unsigned>(value), nbBits - 1);
        } else {
            if (value >= threshold)
                value += max;
            head.add(static_cast<unsigned>(value), nbBits);
        }
        head.flush();
        remaining -= count;
        while (remaining < threshold) {
            --nbBits;
            threshold >>= 1;
        }
        ++v;
        if (count == 0) {
            unsigned zeros = 0;
            while (v + zeros <= last && norm[v + zeros] == 0)
                ++zeros;
            v += zeros;
            for (; zeros >= 3; zeros -= 3) {
                head.add(3, 2);
                head.flush();
            }
            head.add(zeros, 2);
            head.flush();
        }
    }
    const std::size_t headBytes = head.bytes();

    // The states as a decoder lays them out, and for each value and state
    // to arrive at, the state to leave from.
    std::array<std::uint8_t, kStates> symbol{};
    unsigned pos = 0;
    constexpr unsigned kStep = (kStates >> 1) + (kStates >> 3) + 3;
    for (unsigned v = 0; v <= last; ++v) {
        for (int i = 0; i < norm[v]; ++i) {
            symbol[pos] = static_cast<std::uint8_t>(v);
            pos = (pos + kStep) & (kStates - 1);
        }
    }
    std::array<unsigned, 16> nextOf{};
    for (unsigned v = 0; v <= last; ++v)
        nextOf[v] = static_cast<unsigned>(norm[v]);
    std::array<std::uint8_t, kStates> bitsOf{};
    std::array<unsigned, kStates> baseOf{};
    std::array<std::array<std::uint8_t, kStates>, 16> from{};
    std::array<unsigned, 16> first{};
    for (unsigned u = 0; u < kStates; ++u) {
        const unsigned v = symbol[u];
        const unsigned x = nextOf[v]++;
        if (x == static_cast<unsigned>(norm[v]))
            first[v] = u; // reads the most bits, at least one as no count is the whole table
        bitsOf[u] = static_cast<std::uint8_t>(kWeightLog + 1 - std::bit_width(x));
        baseOf[u] = (x << bitsOf[u]) - kStates;
        for (unsigned b = 0; b < (1u << bitsOf[u]); ++b)
            from[v][baseOf[u] + b] = static_cast<std::uint8_t>(u);
    }

    // A decoder takes weight 0 from the first state, weight 1 from the
    // second and so on, and stops when the state read after weight n-2 runs
    // past the stream's start: so the last two states are written nowhere,
    // and the one for weight n-2 reads bits.
    std::array<std::uint8_t, 256> state{};
    state[n - 1] = static_cast<std::uint8_t>(first[w[n - 1]]);
    state[n - 2] = static_cast<std::uint8_t>(first[w[n - 2]]);
    for (int k = static_cast<int>(n) - 3; k >= 0; --k)
        state[k] = from[w[k]][state[k + 2]];
    // Bound the writing to what fits: 127 bytes in all.
    std::size_t bits = 2 * kWeightLog;
    for (unsigned k = 0; k + 2 < n; ++k)
        bits += bitsOf[state[k]];
    if (headBytes + bits / 8 + 1 > 127)
        return 0;
    BitWriter stream(out + headBytes);
    for (int k = static_cast<int>(n) - 3; k >= 0; --k) {
        stream.add(state[k + 2] - baseOf[state[k]], bitsOf[state[k]]);
        stream.flush();
    }
    stream.add(state[1], kWeightLog);
    stream.add(state[0], kWeightLog);
    return headBytes + stream.close();
}

// The table's description: a header byte, then the weights of symbols
// 0..last-1 (the last symbol's follows from them). Returns its size, 0 when
// it cannot be written.
std::size_t describeTable(const std::array<std::uint8_t, 256>& len, unsigned longest, std::uint8_t* out)
{
    unsigned last = 0;
    std::array<std::uint8_t, 256> weight{};
    for (unsigned s = 0; s < 256; ++s) {
        if (len[s] != 0) {
            weight[s] = static_cast<std::uint8_t>(longest + 1 - len[s]);
            last = s;
        }
    }
    if (last <= 128) { // four bits each
        out[0] = static_cast<std::uint8_t>(127 + last);
        for (unsigned i = 0; i < last; i += 2)
            out[1 + i / 2] = static_cast<std::uint8_t>(weight[i] << 4 | (i + 1 < last ? weight[i + 1] : 0));
        return 1 + (last + 1) / 2;
    }
    const std::size_t packed = packWeights(weight.data(), last, out + 1);
    if (packed == 0)
        return 0;
    out[0] = static_cast<std::uint8_t>(packed);
    return 1 + packed;
}

// Bits for one backward stream, kept in locals so that the stores to the
// output cannot be taken for changes to them.
struct StreamBits {
    const std::uint8_t* src;
    std::size_t left; // bytes still to code, coded from the last one down
    std::uint8_t* p;
    std::uint64_t acc = 0;
    unsigned used = 0;
    std::uint32_t seen = 0; // its top bit set when a byte had no code
};

// In a table kept from an earlier block: a byte it has no code for.
constexpr std::uint32_t kNoCode = 0x8000;
constexpr std::uint32_t kMissing = 0x80000000u;

template <bool Check>
inline void putCode(StreamBits& b, std::uint32_t code)
{
    b.acc |= std::uint64_t{code & 0xFFFF} << b.used;
    b.used += code >> 16;
    if constexpr (Check)
        b.seen |= (code & kNoCode) != 0 ? kMissing : 0;
}

// Stores a whole word: only where at least 8 bytes of the stream are still
// to come, so it never reaches into the next stream.
inline void flushWord(StreamBits& b)
{
    std::memcpy(b.p, &b.acc, 8);
    b.p += b.used >> 3;
    b.acc >>= b.used & ~7u;
    b.used &= 7;
}

// Stores the finished bytes one by one, for the stream's end.
inline void flushBytes(StreamBits& b)
{
    for (; b.used >= 8; b.used -= 8, b.acc >>= 8)
        *b.p++ = static_cast<std::uint8_t>(b.acc);
}

template <bool Check>
inline void putGroup(StreamBits& b, const std::array<std::uint32_t, 256>& code)
{
    b.left -= 4;
    const std::uint8_t* s = b.src + b.left;
    putCode<Check>(b, code[s[3]]);
    putCode<Check>(b, code[s[2]]);
    putCode<Check>(b, code[s[1]]);
    putCode<Check>(b, code[s[0]]);
}

// The four streams, each the codes of its bytes from the last one down so
// that a decoder reading it backwards meets the first byte first. They are
// coded side by side, so the four run in parallel on one core; each goes to
// where its StreamBits point. With Check, a byte without a code shows in
// `seen`.
template <bool Check, typename PutGroup>
void encodeStreams(StreamBits (&st)[4], const std::array<std::uint32_t, 256>& code, PutGroup putGroup)
{
    for (StreamBits& b : st) { // at least 256 bytes each: whole words are safe here
        while (b.left % 4 != 0)
            putCode<Check>(b, code[b.src[--b.left]]);
        flushWord(b);
    }
    // A code is at least one bit, so while 64 bytes are left in each, a
    // word stored stays inside the stream.
    // Two at a time: what two streams keep fits in the registers.
    for (unsigned k = 0; k < 4; k += 2) {
        StreamBits a = st[k], b = st[k + 1]; // b has no more bytes left than a
        while (b.left > 64) {
            putGroup(a);
            putGroup(b);
            flushWord(a);
            flushWord(b);
        }
        st[k] = a;
        st[k + 1] = b;
    }
    for (StreamBits& b : st) {
        while (b.left != 0) {
            putGroup(b);
            flushBytes(b);
        }
        putCode<false>(b, 1u << 16 | 1u); // the bit that marks where the stream's bits begin
        flushBytes(b);
        if (b.used != 0)
            *b.p++ = static_cast<std::uint8_t>(b.acc);
    }
}

void blockHead(std::uint8_t* at, bool last, unsigned type, std::size_t size)
{
    putLE(at, (last ? 1u : 0u) | type << 1 | size << 3, 3);
}

// The code table a decoder keeps from the last block that sent one; the
// blocks after it may use it without sending their own.
struct SentTable {
    bool sent = false;
    std::array<std::uint32_t, 256> code{}; // kNoCode for the bytes it has no code for
    bool pairsMade = false;                // pairs (below) hold this table's codes
};

// The codes of two bytes in one entry, for a table used on many blocks:
// entry [x | y << 8] codes byte x then byte y, the code in its low 24 bits,
// the length above, kMissing where either has no code.
using PairCodes = std::uint32_t[65536];

void makePairs(const std::array<std::uint32_t, 256>& code, PairCodes& pairs)
{
    for (unsigned y = 0; y < 256; ++y) {
        const std::uint32_t second = code[y];
        for (unsigned x = 0; x < 256; ++x) {
            const std::uint32_t first = code[x];
            // Coded backwards: the second byte's code goes in first.
            pairs[x | y << 8] = first == kNoCode || second == kNoCode
                                    ? kMissing
                                    : ((second & 0xFFFF) | (first & 0xFFFF) << (second >> 16)) |
                                          ((first >> 16) + (second >> 16)) << 24;
        }
    }
}

inline void putPair(StreamBits& b, std::uint32_t entry)
{
    b.acc |= std::uint64_t{entry & 0xFFFFFF} << b.used;
    b.used += (entry >> 24) & 0x7F;
    b.seen |= entry; // only its top bit counts
}

inline void putGroupByPairs(StreamBits& b, const PairCodes& pairs)
{
    b.left -= 4;
    const std::uint8_t* s = b.src + b.left;
    putPair(b, pairs[s[2] | s[3] << 8]);
    putPair(b, pairs[s[0] | s[1] << 8]);
}

// Whether the table sent before codes the block within 4% of a table of its
// own, judged on some 4096 of its bytes: a spread that changed, sharper as
// well as flatter, gets a table of its own.
bool sentTableFits(const std::uint8_t* src, std::size_t size, const SentTable& table)
{
    Counts count{};
    const std::size_t stride = (size / 4096) | 1; // odd: every byte of a word in turn
    for (std::size_t i = 0; i < size; i += stride)
        ++count[src[i]];
    unsigned distinct = 0;
    for (unsigned s = 0; s < 256; ++s)
        distinct += count[s] != 0 ? 1 : 0;
    if (distinct < 2)
        return false;
    std::array<std::uint8_t, 256> len{};
    limitedLengths(count, len);
    std::uint64_t own = 0, sent = 0;
    for (unsigned s = 0; s < 256; ++s) {
        if (count[s] == 0)
            continue;
        if (table.code[s] == kNoCode)
            return false;
        own += std::uint64_t{count[s]} * len[s];
        sent += std::uint64_t{count[s]} * (table.code[s] >> 16);
    }
    return sent * 100 <= own * 104;
}

// Literals header 5, jump table 6, no sequences 1.
constexpr std::size_t kLiteralHeads = 5 + 6 + 1;

// The block coded with the table sent before, where that table has a code
// for each of its bytes: saves counting the bytes and sending a table.
// Returns the bytes written, 0 when the table does not do.
std::size_t packWithSentTable(const std::uint8_t* src, std::size_t size, bool last, std::uint8_t* out,
                              SentTable& table)
{
    const std::size_t segment = (size + 3) / 4;
    const std::size_t room = segment * kMaxCodeBits / 8 + 16;
    thread_local std::unique_ptr<std::uint8_t[]> scratch;
    thread_local std::unique_ptr<PairCodes> pairs;
    if (!scratch)
        scratch.reset(new (std::nothrow) std::uint8_t[4 * (kBlockBytes / 4 * kMaxCodeBits / 8 + 16)]);
    if (!pairs)
        pairs.reset(new (std::nothrow) PairCodes[1]);
    if (!scratch || !pairs)
        return 0;
    if (!table.pairsMade) {
        makePairs(table.code, *pairs);
        table.pairsMade = true;
    }
    const PairCodes& pairCodes = *pairs;
    std::uint8_t* at = scratch.get();
    StreamBits st[4] = {{src, segment, at},
                        {src + segment, segment, at + room},
                        {src + 2 * segment, segment, at + 2 * room},
                        {src + 3 * segment, size - 3 * segment, at + 3 * room}};
    encodeStreams<true>(st, table.code, [&pairCodes](StreamBits& b) { putGroupByPairs(b, pairCodes); });
    if ((st[0].seen | st[1].seen | st[2].seen | st[3].seen) & kMissing)
        return 0;
    std::array<std::size_t, 4> bytes{};
    std::size_t streams = 0;
    for (unsigned k = 0; k < 4; ++k) {
        bytes[k] = static_cast<std::size_t>(st[k].p - (at + k * room));
        streams += bytes[k];
    }
    if (streams + kLiteralHeads >= size)
        return 0;
    std::uint8_t* p = out + kBlockHead;
    const std::size_t literals = 6 + streams;
    putLE(p, 3u | 3u << 2 | std::uint64_t{size} << 4 | std::uint64_t{literals} << 22, 5); // the table before
    p += 5;
    for (unsigned k = 0; k < 3; ++k)
        putLE(p + 2 * k, bytes[k], 2);
    p += 6;
    for (unsigned k = 0; k < 4; ++k) {
        std::memcpy(p, at + k * room, bytes[k]);
        p += bytes[k];
    }
    *p++ = 0; // no sequences
    const std::size_t body = static_cast<std::size_t>(p - (out + kBlockHead));
    blockHead(out, last, 2, body);
    return kBlockHead + body;
}

// One block of up to kBlockBytes; out has room for the block as it is and
// kSlack more. Returns the bytes written.
std::size_t packBlock(const std::uint8_t* src, std::size_t size, bool last, std::uint8_t* out, SentTable& table)
{
    if (size > 1 && std::memcmp(src, src + 1, size - 1) == 0) { // one byte throughout
        blockHead(out, last, 1, size);
        out[kBlockHead] = src[0];
        return kBlockHead + 1;
    }
    if (size >= kMinCodedBlock && table.sent && sentTableFits(src, size, table)) {
        if (const std::size_t n = packWithSentTable(src, size, last, out, table))
            return n;
    }
    // Counts per stream: the bytes each of the four streams codes.
    const std::size_t segment = (size + 3) / 4;
    const std::size_t lastSegment = size > 3 * segment ? size - 3 * segment : 0;
    std::array<Counts, 4> part{};
    {
        const std::uint8_t* s0 = src;
        const std::uint8_t* s1 = src + std::min(size, segment);
        const std::uint8_t* s2 = src + std::min(size, 2 * segment);
        const std::uint8_t* s3 = src + std::min(size, 3 * segment);
        // Two tables a stream, so that runs of one value do not wait on
        // their own increments.
        std::array<Counts, 4> odd{};
        std::size_t i = 0;
        for (; i + 2 <= lastSegment; i += 2) {
            ++part[0][s0[i]];
            ++part[1][s1[i]];
            ++part[2][s2[i]];
            ++part[3][s3[i]];
            ++odd[0][s0[i + 1]];
            ++odd[1][s1[i + 1]];
            ++odd[2][s2[i + 1]];
            ++odd[3][s3[i + 1]];
        }
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned v = 0; v < 256; ++v)
                part[k][v] += odd[k][v];
        for (; i < lastSegment; ++i) {
            ++part[0][s0[i]];
            ++part[1][s1[i]];
            ++part[2][s2[i]];
            ++part[3][s3[i]];
        }
        for (; i < segment; ++i) {
            if (i < size)
                ++part[0][s0[i]];
            if (segment + i < size)
                ++part[1][s1[i]];
            if (2 * segment + i < size)
                ++part[2][s2[i]];
        }
    }
    Counts count{};
    unsigned distinct = 0;
    for (unsigned s = 0; s < 256; ++s) {
        count[s] = part[0][s] + part[1][s] + part[2][s] + part[3][s];
        distinct += count[s] != 0 ? 1 : 0;
    }
    if (distinct == 1) {
        blockHead(out, last, 1, size);
        out[kBlockHead] = src[0];
        return kBlockHead + 1;
    }
    if (size >= kMinCodedBlock) {
        std::array<std::uint8_t, 256> len{};
        const unsigned longest = limitedLengths(count, len);
        std::array<std::size_t, 4> bytes{};
        std::size_t streams = 0;
        for (unsigned k = 0; k < 4; ++k) {
            std::uint64_t bits = 1; // and the end marker
            for (unsigned s = 0; s < 256; ++s)
                bits += std::uint64_t{part[k][s]} * len[s];
            bytes[k] = static_cast<std::size_t>((bits + 7) / 8);
            streams += bytes[k];
        }
        // Literals header 5, table at most 128, jump table 6, no sequences 1.
        constexpr std::size_t kHeads = 5 + 128 + 6 + 1;
        if (streams + kHeads < size) {
            std::uint8_t* p = out + kBlockHead + 5;
            const std::size_t described = describeTable(len, longest, p);
            if (described != 0) {
                std::array<std::uint32_t, 256> code{};
                assignCodes(len, longest, code);
                p += described;
                for (unsigned k = 0; k < 3; ++k)
                    putLE(p + 2 * k, bytes[k], 2);
                p += 6;
                StreamBits st[4] = {{src, segment, p},
                                    {src + segment, segment, p + bytes[0]},
                                    {src + 2 * segment, segment, p + bytes[0] + bytes[1]},
                                    {src + 3 * segment, lastSegment, p + bytes[0] + bytes[1] + bytes[2]}};
                encodeStreams<false>(st, code, [&code](StreamBits& b) { putGroup<false>(b, code); });
                p += streams;
                const std::size_t literals = static_cast<std::size_t>(p - (out + kBlockHead + 5));
                putLE(out + kBlockHead, 2u | 3u << 2 | std::uint64_t{size} << 4 | std::uint64_t{literals} << 22, 5);
                *p++ = 0; // no sequences: the block is its literals
                const std::size_t body = static_cast<std::size_t>(p - (out + kBlockHead));
                blockHead(out, last, 2, body);
                table.sent = true;
                table.pairsMade = false;
                for (unsigned s = 0; s < 256; ++s)
                    table.code[s] = len[s] != 0 ? code[s] : kNoCode;
                return kBlockHead + body;
            }
        }
    }
    blockHead(out, last, 0, size);
    std::memcpy(out + kBlockHead, src, size);
    return kBlockHead + size;
}

} // namespace

std::size_t literalFrameBound(std::size_t size)
{
    const std::size_t blocks = std::max<std::size_t>(1, (size + kBlockBytes - 1) / kBlockBytes);
    return kFrameHead + size + blocks * kBlockHead + kSlack;
}

std::size_t packLiteralFrame(const LiteralBlocks& block, std::size_t size, void* dst, std::size_t capacity)
{
    if (capacity < literalFrameBound(size) || size > 0xFFFFFFFFu)
        return 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    putLE(out, 0xFD2FB528u, 4);
    out[4] = 0xA0; // the content size in 4 bytes, the whole frame one segment
    putLE(out + 5, size, 4);
    std::size_t at = kFrameHead;
    if (size == 0) {
        blockHead(out + at, true, 0, 0);
        return at + kBlockHead;
    }
    SentTable table;
    for (std::size_t from = 0; from < size; from += kBlockBytes) {
        const std::size_t n = std::min(kBlockBytes, size - from);
        at += packBlock(static_cast<const std::uint8_t*>(block(from, n)), n, from + n == size, out + at, table);
    }
    return at;
}

std::size_t packLiteralFrame(const void* src, std::size_t size, void* dst, std::size_t capacity)
{
    const auto* in = static_cast<const std::uint8_t*>(src);
    return packLiteralFrame([in](std::size_t from, std::size_t) { return in + from; }, size, dst, capacity);
}

} // namespace nx::files
