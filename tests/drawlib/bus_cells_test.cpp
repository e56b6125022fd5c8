// Bus rows drawn as value cells.
#include "drawlib_fixture.h"
#include "reference.h"

using namespace nxtest;

namespace {
// Cell text is expected in cyan, while the outline uses the colour passed in, so the two can be
// counted apart.
constexpr nx::ColorRef kCyan = nx::rgb(0, 255, 255);
constexpr nx::ColorRef kGreen = nx::rgb(0, 255, 0);
} // namespace

TEST(BusCells, TextFormats)
{
    struct Case {
        std::uint32_t value;
        int members, format;
        const char* text;
    } cases[] = {{10, 8, 0, "00001010"}, {10, 8, 1, "10"},        {10, 8, 2, "0Ah"},
                 {10, 5, 2, "0Ah"},      {10, 4, 7, "Ah"},        {10, 32, 2, "0000000Ah"},
                 {0xFFFFFFFF, 32, 1, "4294967295"}, {5, 3, 0, "101"}, {0x1234, 13, 2, "1234h"}};
    // Format 0 prints binary with one digit per member, for example 5 with 3 members gives 101.
    // Format 1 prints decimal. Format 2 prints hex padded to ceil(members / 4) digits plus "h",
    // for example 10 with 32 members gives eight digits. Format 7 with 4 members also gives hex
    // here.
    for (const Case& c : cases) EXPECT_EQ(ref::cellText(c.value, c.members, c.format), c.text);
}

TEST(BusCells, CellGeometryOfA20PixelRow)
{
    // Value 3 on samples 0..4, value 5 from sample 5: one change at x = 300.
    Canvas c(400, 140);
    const RECT r{0, 100, 400, 120};
    std::vector<std::uint32_t> v(10, 0x3);
    for (int k = 5; k < 10; ++k) v[k] = 0x5;
    // Sample 0 (the centre) sits at the middle, x = 200, and each sample is 20 pixels on. The
    // change at sample 5 lands at x = 300, and the data ends at sample 9, x = 380.
    QZDrawNXBusSignal(c.dc(), &r, kGreen, v.data(), 10, 0, 20.0, 0xFF, 1, 2);
    // First cell: open at x = 200 (centre x), pointed at 300; lines at 102 and 117.
    EXPECT_EQ(c.row(102, kGreen, 198, 302), ".." + std::string(99, '#') + "...");
    EXPECT_EQ(c.row(117, kGreen, 198, 302), ".." + std::string(99, '#') + "...");
    EXPECT_EQ(c.s.pixel(300, 109), kGreen); // the second cell starts at the point (mid 109)
    // Second cell: pointed at 300, open where the data ends (x = 380).
    EXPECT_EQ(c.row(102, kGreen, 300, 382), ".." + std::string(78, '#') + "..");
    // The rows next to each line stay empty between the slants, so both lines are one pixel thick.
    for (int y : {101, 103, 116, 118}) EXPECT_EQ(c.row(y, kGreen, 202, 298), std::string(96, '.')) << y;
    // Text in cyan inside the cells only.
    int cyan = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 400; ++x)
            if (c.s.pixel(x, y) == kCyan) {
                ++cyan;
                // Text must lie strictly between the two lines and between the first cell's start
                // at 200 and the data end at 380.
                EXPECT_TRUE(y > 102 && y < 117 && x > 200 && x < 380) << x << "," << y;
            }
    EXPECT_GT(cyan, 20);
    Canvas b(400, 140);
    // The reference renderer must give the very same image, pixel for pixel.
    ref::busCells(b.s, r, kGreen, v.data(), 10, 0, 20.0, 0xFF, 2);
    EXPECT_TRUE(c.sameAs(b));
}

TEST(BusCells, NarrowCellsHaveNoTextAndSmallSlants)
{
    // Cells 2, 1 and 0 pixels wide between changes.
    Canvas c(200, 30);
    const RECT r{0, 0, 200, 20};
    const std::vector<std::uint32_t> v{1, 2, 1, 2, 1, 2, 2, 2};
    QZDrawNXBusSignal(c.dc(), &r, kGreen, v.data(), 8, 0, 2.0, 0x3, 1, 1);
    // None of these narrow cells gets text.
    EXPECT_EQ(c.count(kCyan), 0);
    Canvas b(200, 30);
    ref::busCells(b.s, r, kGreen, v.data(), 8, 0, 2.0, 0x3, 1);
    EXPECT_TRUE(c.sameAs(b));
    // A hexagon 2 pixels wide (slant 1): (102,mid) (103,ct) (103,ct) (104,mid).
    EXPECT_EQ(c.s.pixel(102, 9), kGreen);
    EXPECT_EQ(c.s.pixel(103, 2), kGreen);
    EXPECT_EQ(c.s.pixel(103, 17), kGreen);
    EXPECT_NE(c.s.pixel(102, 2), kGreen);
}

TEST(BusCells, TextNeedsFourSpareCharacters)
{
    // "0Ah" is 3 characters: drawn only when (3 + 4) × average width < cell width.
    ensureApp();
    nx::Surface probe(1, 1);
    probe.selectFont({QStringLiteral("Arial"), 15, 400, false});
    // The text "0Ah" needs 3 + 4 average character widths. A cell exactly that wide gets no text
    // and one pixel wider does, so the comparison is strict.
    const int need = 7 * probe.averageCharWidth();
    for (int width : {need, need + 1}) {
        Canvas c(400, 30);
        const RECT r{0, 0, 400, 20};
        const std::vector<std::uint32_t> v{10, 11};
        // The step is the cell width here: two different samples make a first cell one step wide.
        QZDrawNXBusSignal(c.dc(), &r, kGreen, v.data(), 2, 0, double(width), 0xFF, 1, 2);
        EXPECT_EQ(c.count(kCyan) > 0, width > need) << width;
    }
}

TEST(BusCells, EdgeCases)
{
    const RECT r{0, 0, 100, 20};
    {
        Canvas c(100, 20);
        const std::uint32_t one = 5;
        // A single sample at centre 0 still returns non-zero, yet the canvas stays entirely white.
        EXPECT_NE(QZDrawNXBusSignal(c.dc(), &r, kGreen, &one, 1, 0, 1.0, 0xF, 1, 2), 0);
        EXPECT_EQ(c.count(kWhite), 100 * 20); // centre 0 and count 1: nothing
    }
    {
        Canvas c(100, 20);
        // Null sample data returns 0 and draws nothing.
        EXPECT_EQ(QZDrawNXBusSignal(c.dc(), &r, kGreen, nullptr, 5, 0, 1.0, 0xF, 1, 2), 0);
        EXPECT_EQ(c.count(kWhite), 100 * 20);
    }
    {
        // A run reaching the right edge ends open: top line up to right - 1, no slant.
        Canvas c(110, 20);
        const std::vector<std::uint32_t> v(100, 7);
        // Sample 0 is at x = 50, and the run of equal values reaches past the right edge. The top
        // line covers x = 50..99, and column 99 shows only the two line pixels, with no closing
        // slant.
        QZDrawNXBusSignal(c.dc(), &r, kGreen, v.data(), 100, 0, 1.0, 0xF, 1, 2);
        EXPECT_EQ(c.row(2, kGreen, 48, 102), ".." + std::string(50, '#') + "..");
        EXPECT_EQ(c.column(99, kGreen, 0, 20), "..#..............#..");
    }
    {
        // A run crossing the left edge begins open at x = left.
        Canvas c(110, 20);
        const std::vector<std::uint32_t> v(300, 7);
        // With centre 150, sample 0 falls at x = 50 - 150 = -100, so the run covers the whole
        // rectangle from x = 0.
        QZDrawNXBusSignal(c.dc(), &r, kGreen, v.data(), 300, 150, 1.0, 0xF, 1, 2);
        EXPECT_EQ(c.row(2, kGreen, 0, 102), std::string(100, '#') + "..");
        EXPECT_EQ(c.column(0, kGreen, 0, 20), "..#..............#..");
    }
}

TEST(BusCells, MatchesPlainReferenceOnRandomData)
{
    std::mt19937 rng(99);
    const double steps[] = {0.2, 1.0 / 3, 1.0, 3.0, 7.5, 12.0, 25.0, 40.0};
    for (int iter = 0; iter < 300; ++iter) {
        // The random rectangle may start left of 0 (-10..29) and reach past the 400-pixel canvas,
        // which exercises clipping on both sides.
        const int left = int(rng() % 40) - 10, width = 40 + int(rng() % 340);
        const RECT r{left, 5, left + width, 25 + int(rng() % 10)};
        const std::uint32_t count = 1 + rng() % 400;
        std::uint32_t centre = rng() % count;
        // Every fifth iteration pins the centre to the first sample, and the next one to the last.
        if (iter % 5 == 0) centre = 0;
        if (iter % 5 == 1) centre = count - 1;
        const double step = steps[rng() % 8];
        auto v = randomSamples(rng, count);
        std::uint32_t mask = rng();
        if (iter % 3 == 0) mask = 0xFFu << (rng() % 24);
        if (iter % 7 == 0) mask = 0x3;
        // The mask is a byte-wide run, two bits or random bits. A zero mask is replaced by 1 so
        // the bus keeps at least one member.
        if (mask == 0) mask = 1;
        const int format = int(rng() % 3);
        Canvas a(400, 40), b(400, 40);
        QZDrawNXBusSignal(a.dc(), &r, kGreen, v.data(), count, centre, step, mask, 1, std::uint16_t(format));
        ref::busCells(b.s, r, kGreen, v.data(), count, centre, step, mask, format);
        // ASSERT stops at the first mismatch and prints the parameters needed to replay it.
        ASSERT_TRUE(a.sameAs(b)) << "iter " << iter << " count " << count << " centre " << centre
                                 << " step " << step << " mask " << std::hex << mask;
    }
}

TEST(BusCells, VbVariantAssemblesTheMaskFromTwoHalves)
{
    std::mt19937 rng(5);
    const auto v = randomSamples(rng, 200);
    const RECT r{0, 0, 300, 20};
    Canvas a(300, 20), b(300, 20);
    // The combined mask is the low 16 bits of the second half above the low 16 bits of the first:
    // 0x0003 << 16 | 0x00F0 = 0x000300F0, the mask passed on the next call. The VB call gives the
    // colour as 0, 255, 0 and the rectangle as four integers.
    const std::uint32_t halves[2] = {0xFFFF00F0u, 0x12340003u}; // only the low 16 bits count
    EXPECT_EQ(QZDrawNXBusSignalVB(a.dc(), 0, 0, 300, 20, 0, 255, 0, v.data(), 200, 100, 3.0, halves, 1, 2), 1);
    QZDrawNXBusSignal(b.dc(), &r, kGreen, v.data(), 200, 100, 3.0, 0x000300F0u, 1, 2);
    EXPECT_TRUE(a.sameAs(b));
}
