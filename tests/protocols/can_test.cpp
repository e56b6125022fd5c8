// CAN frames built bit by bit from the standard: CRC-15 by long division,
// stuff bits after five equal bits from SOF to the end of the CRC.
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace nx::protocols;

// Test-side CAN frame: `id` holds 11 bits for a standard frame and 29 for an extended one, and
// `ack` false leaves the ACK slot recessive, as when no receiver acknowledged. The DLC is written
// from the low four bits of `data.size()`.
struct CanFrame {
    std::uint32_t id = 0;
    bool extended = false;
    bool rtr = false;
    std::vector<std::uint8_t> data;
    bool ack = true;
};

// Appends the low `count` bits of `value`, MSB first. For example, push(bits, 0x5, 3) appends 1,
// 0, 1. Higher bits are ignored.
void push(std::vector<bool>& bits, std::uint64_t value, int count)
{
    for (int k = count - 1; k >= 0; --k)
        bits.push_back(((value >> k) & 1u) != 0);
}

// Remainder of bits(x) * x^15 divided by x^15+x^14+x^10+x^8+x^7+x^4+x^3+1.
std::uint32_t crc15(const std::vector<bool>& bits)
{
    // Appending 15 zeros multiplies the message by x^15. The 16 entries of `poly` are the
    // coefficients from x^15 down to x^0.
    std::vector<bool> r(bits);
    r.insert(r.end(), 15, false);
    const std::vector<bool> poly = {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    // Long division over GF(2): wherever a leading 1 remains, the polynomial is XORed in (`!=` on
    // bools). This clears r[i]. The last 15 positions are never leading bits, so they end up
    // holding the remainder.
    for (std::size_t i = 0; i + 15 < r.size(); ++i)
        if (r[i])
            for (std::size_t k = 0; k < poly.size(); ++k)
                r[i + k] = r[i + k] != poly[k];
    std::uint32_t crc = 0;
    // Reads the 15 remainder bits MSB first into an integer below 0x8000.
    for (std::size_t i = r.size() - 15; i < r.size(); ++i)
        crc = (crc << 1) | (r[i] ? 1u : 0u);
    return crc;
}

// SOF to the end of the CRC, not stuffed; `flipAfterCrc` flips a data bit
// once the CRC is computed.
std::vector<bool> unstuffed(const CanFrame& f, int flipAfterCrc = -1)
{
    // The frame starts with a dominant SOF. In an extended frame the 29-bit id is split: the top
    // 11 bits come first (id >> 18), then SRR and IDE both recessive, then the low 18 bits.
    std::vector<bool> bits{false};
    if (f.extended) {
        push(bits, f.id >> 18, 11);
        push(bits, 1, 1); // SRR
        push(bits, 1, 1); // IDE
        push(bits, f.id & 0x3FFFF, 18);
        push(bits, f.rtr ? 1 : 0, 1);
        push(bits, 0, 2); // r1, r0
    } else {
        push(bits, f.id, 11);
        push(bits, f.rtr ? 1 : 0, 1);
        push(bits, 0, 2); // IDE, r0
    }
    // DLC is sent even for remote frames, but their data bytes are skipped. So {0x0F0, false,
    // true, {0, 0, 0}} sends DLC 3 and no data.
    push(bits, f.data.size(), 4);
    if (!f.rtr)
        for (std::uint8_t b : f.data)
            push(bits, b, 8);
    // The CRC covers SOF through the last data bit. A flip after this point leaves the CRC
    // matching the unflipped bits. With a standard id, bit 19 is the first data bit (SOF 0, id
    // 1-11, RTR 12, IDE 13, r0 14, DLC 15-18), so flipAfterCrc = 20 alters the first data byte.
    const std::uint32_t crc = crc15(bits);
    if (flipAfterCrc >= 0)
        bits[static_cast<std::size_t>(flipAfterCrc)] = !bits[static_cast<std::size_t>(flipAfterCrc)];
    push(bits, crc, 15);
    return bits;
}

// Stuffing: `level` starts recessive, so the dominant SOF begins a run of 1. After five equal bits
// the complement is inserted, and that stuff bit starts the next run. For id 0x7FF the bits are
// SOF 0 then 1,1,1,1,1, so a 0 is inserted at index 6.
std::vector<bool> stuff(const std::vector<bool>& in)
{
    std::vector<bool> out;
    int run = 0;
    bool level = true;
    for (bool b : in) {
        out.push_back(b);
        run = b == level ? run + 1 : 1;
        level = b;
        if (run == 5) {
            out.push_back(!b);
            level = !b;
            run = 1;
        }
    }
    return out;
}

// The ten trailing bits are never stuffed: CRC delimiter, ACK slot (dominant only when `ack`), ACK
// delimiter and seven EOF bits.
std::vector<bool> wire(const CanFrame& f, int flipAfterCrc = -1)
{
    std::vector<bool> bits = stuff(unstuffed(f, flipAfterCrc));
    bits.push_back(true);      // CRC delimiter
    bits.push_back(!f.ack);    // ACK slot
    bits.push_back(true);      // ACK delimiter
    bits.insert(bits.end(), 7, true); // EOF
    return bits;
}

// Renders bits at `spb` samples a bit on channel A0, after `idle` recessive bits.
struct Capture {
    // One sample per word, with the level in bit 0 (channel A0).
    std::vector<std::uint32_t> w;
    double spb = 20;
    void idle(int bits) { add(std::vector<bool>(static_cast<std::size_t>(bits), true)); }
    // Bit ends are kept as fractional positions, so non-integer `spb` alternates sample counts
    // without drift. At 20.6 samples a bit, the bits end at 20.6, 41.2 and 61.8, giving 21, 21 and
    // 20 samples.
    void add(const std::vector<bool>& bits)
    {
        for (bool b : bits) {
            const double end = pos + spb;
            while (static_cast<double>(w.size()) < end)
                w.push_back(b ? 1u : 0u);
            pos = end;
        }
    }
    // Carries the fractional end of the last bit across `add` and `idle` calls.
    double pos = 0;
};

// 1e-8 s × 20 samples = 200 ns a bit, which is the 5 Mbit/s of the default spec in `decode`.
constexpr double kPeriod = 1e-8;   // 100 MS/s
constexpr int kBitrate = 5000000;  // 20 samples a bit

struct Row {
    std::string kind, value, flags;
    // Defaulted equality lets whole row vectors be compared with EXPECT_EQ.
    bool operator==(const Row&) const = default;
};

// Uses EXPECT rather than ASSERT, so setup failures are recorded and the helper still returns.
// Each frame becomes the protocol's kind name, its value text and its flag text.
std::vector<Row> decode(const std::vector<std::uint32_t>& w, const std::string& spec = "can:rx=A0,bitrate=5000000")
{
    std::string error;
    auto inst = parseInstance(spec, error);
    EXPECT_TRUE(inst) << error;
    std::vector<Instance> list{*inst};
    EXPECT_TRUE(nameInstances(list, {}, error));
    auto result = decodeInstances(list, w, kPeriod);
    EXPECT_EQ(result[0].error, "");
    std::vector<Row> rows;
    for (const Frame& f : result[0].frames.rows)
        rows.push_back({list[0].protocol->kinds[f.kind], valueText(result[0].frames, f),
                        flagsText(*list[0].protocol, f.flags)});
    return rows;
}

TEST(Can, StandardDataFrame)
{
    Capture c;
    c.idle(12);
    c.add(wire({0x123, false, false, {0x5A, 0x01}}));
    c.idle(5);
    const std::vector<Row> expect = {{"sof", "", ""},     {"id", "0x123", ""},       {"dlc", "0x02", ""},
                                     {"data", "0x5A", ""}, {"data", "0x01", ""},      {"crc", "", ""},
                                     {"ack", "", ""},      {"eof", "", ""}};
    // Twelve idle bits before the frame give the decoder a recessive bus before SOF.
    auto rows = decode(c.w);
    ASSERT_EQ(rows.size(), expect.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, expect[i].kind) << i;
        // The CRC row's value is checked after the loop, against a recomputed CRC.
        if (rows[i].kind != "crc") {
            EXPECT_EQ(rows[i].value, expect[i].value) << i;
        }
        EXPECT_EQ(rows[i].flags, expect[i].flags) << i;
    }
    const std::vector<bool> bits = unstuffed({0x123, false, false, {0x5A, 0x01}});
    char crc[16];
    // Dropping the last 15 bits removes the appended CRC, so crc15 recomputes the same value. It
    // is printed with four hex digits to match the row.
    std::snprintf(crc, sizeof crc, "0x%04X", crc15(std::vector<bool>(bits.begin(), bits.end() - 15)));
    EXPECT_EQ(rows[5].value, crc);
}

TEST(Can, FaultsAreFlaggedAndDecodingGoesOn)
{
    struct Case {
        const char* name;
        std::vector<bool> bits;
        Row expect; // the row that shows the fault
    };
    // The good frame after each broken one (id 0x42, data 0xAB) shows the decoder recovers after
    // every fault.
    std::vector<bool> stuffBroken = stuff(unstuffed({0x7FF, false, false, {1}}));
    // 0x7FF starts with SOF 0 then eleven 1s: the first stuff bit follows
    // the fifth 1; turning it into a 1 gives six equal bits.
    stuffBroken[6] = true;
    std::vector<bool> formBroken = wire({0x10, false, false, {}});
    // `wire` adds ten bits after the CRC, so size - 10 is the CRC delimiter. Making it dominant
    // breaks a fixed-form bit.
    const std::size_t crcDelimiter = formBroken.size() - 10;
    formBroken[crcDelimiter] = false;
    // In "crc" the flip hits the second bit of the first data byte. In "ack" the ACK slot stays
    // recessive.
    const std::vector<Case> cases = {
        {"crc", wire({0x321, false, false, {0x11, 0x22}}, 20), {"crc", "", "crc-error"}},
        {"ack", wire({0x321, false, false, {0x11}, false}), {"ack", "", "ack-missing"}},
        {"stuff", stuffBroken, {"error", "", "stuff-error"}},
        {"form", formBroken, {"error", "", "form-error"}},
    };
    for (const Case& k : cases) {
        Capture c;
        c.idle(12);
        c.add(k.bits);
        c.idle(20);
        c.add(wire({0x42, false, false, {0xAB}}));
        c.idle(3);
        auto rows = decode(c.w);
        bool found = false;
        for (const Row& r : rows)
            if (r.kind == k.expect.kind && r.flags == k.expect.flags)
                found = true;
        EXPECT_TRUE(found) << k.name;
        // The good frame after the broken one is decoded.
        bool next = false;
        // Rows run id, dlc, data, so rows[i + 2] is the first data byte. A standard id prints with
        // three hex digits.
        for (std::size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].kind == "id" && rows[i].value == "0x042" && i + 2 < rows.size() && rows[i + 2].value == "0xAB")
                next = true;
        EXPECT_TRUE(next) << k.name;
    }
}

TEST(Can, ExtendedAndRemoteFrames)
{
    Capture c;
    c.idle(12);
    // The mask keeps 29 bits. The extended id prints with eight hex digits and the "extended"
    // flag.
    c.add(wire({0x1ABCDEF0 & 0x1FFFFFFF, true, false, {0xDE, 0xAD}}));
    c.idle(11);
    c.add(wire({0x0F0, false, true, {0, 0, 0}}));
    c.idle(4);
    auto rows = decode(c.w);
    std::vector<Row> ids;
    for (const Row& r : rows)
        if (r.kind == "id" || r.kind == "data" || r.kind == "dlc")
            ids.push_back(r);
    const std::vector<Row> expect = {{"id", "0x1ABCDEF0", "extended"}, {"dlc", "0x02", ""}, {"data", "0xDE", ""},
                                     {"data", "0xAD", ""},             {"id", "0x0F0", "rtr"}, {"dlc", "0x03", ""}};
    EXPECT_EQ(ids, expect);
    // No row of either frame may carry a flag containing "error".
    for (const Row& r : rows)
        EXPECT_EQ(r.flags.find("error"), std::string::npos) << r.kind << " " << r.flags;
}

TEST(Can, ResynchronisesOnEdgesAndSkipsAFrameCutAtTheStart)
{
    Capture c;
    // At 20.6 samples a bit, the drift over a ~100-bit frame is about 60 samples, or three bits.
    // The frame therefore decodes only if the decoder resynchronises on edges.
    c.spb = 20 * 1.03; // the sender's clock is 3 % slow
    c.idle(12);
    c.add(wire({0x555, false, false, {0x00, 0xFF, 0x0F, 0xF0, 0x55, 0xAA, 0x00, 0xFF}}));
    c.idle(12);
    c.add(wire({0x2AA, false, false, {0x81}}));
    c.idle(2);
    // The idle bits end near sample 247.2. Sample 400 is then about 7.4 bits into the first frame,
    // inside its id, so only 0x2AA may be reported.
    std::vector<std::uint32_t> cut(c.w.begin() + 400, c.w.end()); // starts inside the first frame
    for (const auto* w : {&c.w, &cut}) {
        auto rows = decode(*w);
        std::string ids;
        for (const Row& r : rows) {
            EXPECT_EQ(r.flags, "") << r.kind;
            if (r.kind == "id")
                ids += r.value + " ";
        }
        EXPECT_EQ(ids, w == &c.w ? "0x555 0x2AA " : "0x2AA ");
    }
}

TEST(Can, SeededRandomFramesRoundTrip)
{
    // The fixed seed repeats the same 200 frames on every run. About a third are extended and a
    // tenth remote, with 0-8 bytes each and 3-22 idle bits between them.
    std::mt19937 rng(29);
    Capture c;
    std::vector<CanFrame> sent;
    c.idle(12);
    for (int i = 0; i < 200; ++i) {
        CanFrame f;
        f.extended = rng() % 3 == 0;
        f.id = static_cast<std::uint32_t>(rng()) & (f.extended ? 0x1FFFFFFFu : 0x7FFu);
        f.rtr = rng() % 10 == 0;
        f.data.resize(rng() % 9);
        for (auto& b : f.data)
            b = static_cast<std::uint8_t>(rng());
        sent.push_back(f);
        c.add(wire(f));
        c.idle(3 + static_cast<int>(rng() % 20));
    }
    auto rows = decode(c.w);
    std::vector<std::string> got, want;
    for (const Row& r : rows) {
        EXPECT_EQ(r.flags.find("error"), std::string::npos);
        if (r.kind == "id" || r.kind == "data")
            got.push_back(r.value);
    }
    for (const CanFrame& f : sent) {
        char buf[16];
        // `want` is formatted the way the decoder prints: eight hex digits for extended ids, three
        // for standard. Remote frames add only their id.
        std::snprintf(buf, sizeof buf, f.extended ? "0x%08X" : "0x%03X", f.id);
        want.push_back(buf);
        if (!f.rtr)
            for (auto b : f.data) {
                std::snprintf(buf, sizeof buf, "0x%02X", b);
                want.push_back(buf);
            }
    }
    EXPECT_EQ(got, want);
}

// A capture that ends anywhere in a frame, at whole and fractional
// samples a bit: the sample points near the last sample stay inside the
// capture, the frames before the cut are the full capture's, and no frame
// reaches past the end.
TEST(Can, CaptureEndingAnywhereInAFrame)
{
    for (const double spb : {20.0, 100.0 / 7.0, 12.5, 100.0 / 3.0}) {
        Capture c;
        c.spb = spb;
        c.idle(10);
        c.add(wire({0x0F0, false, false, {0x00, 0xFF, 0x3C}}));
        c.idle(10);
        // The bitrate is rounded to the sample rate divided by spb. This gives 5,000,000,
        // 7,000,000, 8,000,000 and 3,000,000 for the four spacings.
        const int rate = static_cast<int>(1.0 / (kPeriod * spb) + 0.5);
        const std::string spec = "can:rx=A0,bitrate=" + std::to_string(rate);
        std::string error;
        auto inst = parseInstance(spec, error);
        ASSERT_TRUE(inst) << error;
        // This instance list is reused to get raw Frame start/end samples for every prefix.
        std::vector<Instance> list{*inst};
        ASSERT_TRUE(nameInstances(list, {}, error));
        const auto whole = decode(c.w, spec);
        ASSERT_EQ(whole.size(), 9u) << spb; // sof id dlc, 3 data, crc ack eof
        // Every prefix length from one sample to the whole capture is tried.
        for (std::size_t size = 1; size <= c.w.size(); ++size) {
            const std::vector<std::uint32_t> cut(c.w.begin(), c.w.begin() + static_cast<std::ptrdiff_t>(size));
            const auto result = decodeInstances(list, cut, kPeriod);
            for (const Frame& f : result[0].frames.rows) {
                EXPECT_LE(f.start, f.end) << spb << " " << size;
                // A frame may never end at or past the last kept sample.
                EXPECT_LT(f.end, size) << spb << " " << size;
            }
            const auto rows = decode(cut, spec);
            ASSERT_LE(rows.size(), whole.size()) << spb << " " << size;
            // The last frame may be cut short (an error or a shorter end).
            for (std::size_t i = 0; i + 1 < rows.size(); ++i)
                EXPECT_EQ(rows[i], whole[i]) << spb << " " << size << " " << i;
        }
    }
}

TEST(Can, GlitchFilterIgnoresSpikesTheViewStillShows)
{
    Capture c;
    c.idle(12);
    for (std::uint32_t id : {0x100u, 0x2F0u, 0x7E1u}) {
        c.add(wire({id, false, false, {0x3C, 0xC3}}));
        c.idle(12);
    }
    const auto clean = decode(c.w);
    std::vector<std::uint32_t> noisy = c.w;
    std::mt19937 rng(7);
    for (int k = 0; k < 60; ++k) {
        // Two-sample spikes in the middle of bits (20 ns at 100 MS/s).
        const std::size_t bit = rng() % (noisy.size() / 20 - 1);
        noisy[bit * 20 + 9] ^= 1u;
        noisy[bit * 20 + 10] ^= 1u;
    }
    EXPECT_NE(decode(noisy), clean);
    // A 30 ns glitch filter is longer than the 20 ns spikes, so decoding matches the clean
    // capture.
    EXPECT_EQ(decode(noisy, "can:rx=A0,bitrate=5000000,glitch=30ns"), clean);
}

} // namespace
