// Knob and small glyphs.
#include "drawlib_fixture.h"

#include <functional>

using namespace nxtest;

namespace {

// Bounding box of the pixels that are not white.
nx::Rect inked(const Canvas& c)
{
    // The box starts inverted so the first inked pixel sets all four sides; right and bottom are
    // exclusive, hence the + 1. An all-white canvas returns the inverted rectangle unchanged.
    nx::Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < c.s.height(); ++y)
        for (int x = 0; x < c.s.width(); ++x)
            if (c.s.pixel(x, y) != kWhite) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

using Glyph = std::function<int32_t(HDC_NX, int32_t, int32_t, COLORREF_NX)>;

} // namespace

// Each pentagon's bounding box starts at the given point. The right and left ones are 17 × 11 and
// the top and bottom ones 11 × 17, with the tip in the middle of the far side, e.g. (16, 5) for
// the right-pointing one.
TEST(Pentagon, FilledMarkersPointingFourWays)
{
    struct Case {
        const char* name;
        Glyph draw;
        int w, h;
        nx::Point tip, beside; // the tip is inked, the pixel beside it is not
    } cases[] = {
        {"right", QZDrawRightPentagon, 17, 11, {16, 5}, {16, 4}},
        {"left", QZDrawLeftPentagon, 17, 11, {0, 5}, {0, 4}},
        {"top", QZDrawTopPentagon, 11, 17, {5, 0}, {4, 0}},
        {"bottom", QZDrawBottomPentagon, 11, 17, {5, 16}, {6, 16}},
    };
    for (const Case& t : cases) {
        Canvas c(60, 60);
        EXPECT_EQ(t.draw(c.dc(), 30, 20, kRed), 1) << t.name;
        EXPECT_EQ(inked(c), (nx::Rect{30, 20, 30 + t.w, 20 + t.h})) << t.name;
        EXPECT_EQ(c.s.pixel(30 + t.tip.x, 20 + t.tip.y), kRed) << t.name;
        EXPECT_EQ(c.s.pixel(30 + t.beside.x, 20 + t.beside.y), kWhite) << t.name;
        // A red centre pixel shows the shape is filled, not only outlined.
        EXPECT_EQ(c.s.pixel(30 + t.w / 2, 20 + t.h / 2), kRed) << t.name; // filled
        EXPECT_EQ(c.count(kRed) + c.count(kWhite), 60 * 60) << t.name;   // one colour
        // A null context returns 0.
        EXPECT_EQ(t.draw(nullptr, 30, 20, kRed), 0);
    }
}

// The coupling glyphs are drawn at (10, 10) in black; type −5 is drawn to compare with the ground
// symbol.
TEST(Glyphs, CouplingSymbols)
{
    Canvas dc0(40, 30), zig(40, 30), ground(40, 30), other(40, 30);
    EXPECT_EQ(QZDrawCouplingImage(dc0.dc(), 10, 10, 0, kBlack), 1);
    QZDrawCouplingImage(zig.dc(), 10, 10, 1, kBlack);
    QZDrawCouplingImage(ground.dc(), 10, 10, 2, kBlack);
    QZDrawCouplingImage(other.dc(), 10, 10, -5, kBlack);
    // Type 0: a dotted line over a two-pixel bar.
    EXPECT_EQ(dc0.row(11, kBlack, 10, 26), "###...###...###.");
    EXPECT_EQ(dc0.row(15, kBlack, 10, 26), std::string(16, '#'));
    EXPECT_EQ(dc0.row(16, kBlack, 10, 26), std::string(16, '#'));
    // The dotted row has 9 inked pixels and the bar 2 × 16 = 32, so type 0 draws nothing else.
    EXPECT_EQ(dc0.count(kBlack), 9 + 32);
    // Any type other than 0 and 1 is the ground symbol; each differs from the others.
    EXPECT_TRUE(ground.sameAs(other));
    EXPECT_FALSE(zig.sameAs(ground));
    EXPECT_EQ(ground.row(14, kBlack, 10, 26), "." + std::string(15, '#'));
    // Each symbol stays within the 16 × 10 box from (10, 10).
    for (const Canvas* c : {&dc0, &zig, &ground}) {
        const nx::Rect r = inked(*c);
        EXPECT_GE(r.left, 10);
        EXPECT_GE(r.top, 10);
        EXPECT_LE(r.right, 26);
        EXPECT_LE(r.bottom, 20);
    }
}

// Edge and pulse glyphs are 17 × 12 and level glyphs 13 × 7. Pulse flag 9 gets the same checks as
// flag 0.
TEST(Glyphs, EdgePulseAndLevelFollowTheirFlag)
{
    // Pixels that must be inked (and their mirror images must not), per flag.
    struct Case {
        const char* name;
        std::function<int32_t(HDC_NX, uint16_t)> draw;
        uint16_t flag;
        nx::Point on, off;
        int w, h;
    } cases[] = {
        {"rising", [](HDC_NX dc, uint16_t f) { return QZDrawEdgeSlope(dc, 10, 10, f, kBlue); }, 0, {0, 11}, {0, 0}, 17, 12},
        {"falling", [](HDC_NX dc, uint16_t f) { return QZDrawEdgeSlope(dc, 10, 10, f, kBlue); }, 1, {0, 0}, {0, 11}, 17, 12},
        {"edge flag 2", [](HDC_NX dc, uint16_t f) { return QZDrawEdgeSlope(dc, 10, 10, f, kBlue); }, 2, {16, 0}, {16, 11}, 17, 12},
        {"pulse", [](HDC_NX dc, uint16_t f) { return QZDrawPulseWidth(dc, 10, 10, f, kBlue); }, 0, {8, 0}, {8, 11}, 17, 12},
        {"inverted pulse", [](HDC_NX dc, uint16_t f) { return QZDrawPulseWidth(dc, 10, 10, f, kBlue); }, 1, {8, 11}, {8, 0}, 17, 12},
        {"pulse flag 9", [](HDC_NX dc, uint16_t f) { return QZDrawPulseWidth(dc, 10, 10, f, kBlue); }, 9, {8, 0}, {8, 11}, 17, 12},
        {"raised", [](HDC_NX dc, uint16_t f) { return QZDrawLevel(dc, 10, 10, f, kBlue); }, 0, {12, 0}, {12, 6}, 13, 7},
        {"lowered", [](HDC_NX dc, uint16_t f) { return QZDrawLevel(dc, 10, 10, f, kBlue); }, 1, {12, 6}, {12, 0}, 13, 7},
    };
    for (const Case& t : cases) {
        Canvas c(40, 30);
        EXPECT_EQ(t.draw(c.dc(), t.flag), 1) << t.name;
        EXPECT_EQ(c.s.pixel(10 + t.on.x, 10 + t.on.y), kBlue) << t.name;
        EXPECT_EQ(c.s.pixel(10 + t.off.x, 10 + t.off.y), kWhite) << t.name;
        EXPECT_EQ(inked(c), (nx::Rect{10, 10, 10 + t.w, 10 + t.h})) << t.name;
        EXPECT_EQ(t.draw(nullptr, t.flag), 0) << t.name;
    }
    // The edge symbol carries a filled arrow head on its step, pointing the step's way.
    Canvas up(40, 30), down(40, 30);
    QZDrawEdgeSlope(up.dc(), 10, 10, 0, kBlue);
    QZDrawEdgeSlope(down.dc(), 10, 10, 1, kBlue);
    // The rising arrow head spans rows 13..16, with its tip at x 18 on top and its 7-wide base at
    // the bottom. The falling one is turned over, with its base on row 15 and its tip on row 18.
    EXPECT_EQ(up.row(16, kBlue, 15, 22), "#######");
    EXPECT_EQ(up.row(15, kBlue, 15, 22), ".#####.");
    EXPECT_EQ(up.row(14, kBlue, 15, 22), "..###..");
    EXPECT_EQ(up.row(13, kBlue, 15, 22), "...#...");
    EXPECT_EQ(down.row(15, kBlue, 15, 22), "#######");
    EXPECT_EQ(down.row(16, kBlue, 15, 22), ".#####.");
    EXPECT_EQ(down.row(17, kBlue, 15, 22), "..###..");
    EXPECT_EQ(down.row(18, kBlue, 15, 22), "...#...");
}

TEST(Glyphs, AcquireModesAndUnknownModes)
{
    // All three modes fill the same 30 × 12 box from (10, 10).
    Canvas noisy(50, 30), marked(50, 30), clean(50, 30);
    EXPECT_EQ(QZDrawAcquireMode(noisy.dc(), 10, 10, 0, kBlack), 1);
    EXPECT_EQ(QZDrawAcquireMode(marked.dc(), 10, 10, 1, kBlack), 1);
    EXPECT_EQ(QZDrawAcquireMode(clean.dc(), 10, 10, 3, kBlack), 1);
    for (const Canvas* c : {&noisy, &marked, &clean}) EXPECT_EQ(inked(*c), (nx::Rect{10, 10, 40, 22}));
    // The clean pulse: straight levels.
    EXPECT_EQ(clean.row(21, kBlack, 10, 40), std::string(9, '#') + std::string(13, '.') + std::string(8, '#'));
    EXPECT_EQ(clean.row(10, kBlack, 10, 40), std::string(8, '.') + std::string(15, '#') + std::string(7, '.'));
    EXPECT_FALSE(noisy.sameAs(clean));
    // Mode 1 is mode 0 with a marker line at x + 4.
    EXPECT_EQ(marked.column(14, kBlack, 10, 22), std::string(12, '#'));
    // Every pixel off column 14 must match mode 0, so the marker is the only difference.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            if (x != 14) ASSERT_EQ(marked.s.pixel(x, y), noisy.s.pixel(x, y)) << x << "," << y;
    // Modes 2, 4, −1 and 1000 return 0 and leave the canvas white.
    for (int type : {2, 4, -1, 1000}) {
        Canvas c(50, 30);
        EXPECT_EQ(QZDrawAcquireMode(c.dc(), 10, 10, type, kBlack), 0) << type;
        EXPECT_EQ(c.count(kWhite), 50 * 30) << type;
    }
}

// Whatever canvas it gets, the knob fills 88 × 86 from the origin. The pointer turns clockwise
// from straight up by position / steps of a full turn. So 1 of 4 points right, 5 of 4 lands in the
// same place, and 3 of 12 is also a quarter turn.
TEST(Knob, FixedSizeAtTheOriginWithAPointerThatFollowsThePosition)
{
    const nx::ColorRef light = nx::rgb(210, 210, 210), shade = nx::rgb(180, 180, 180);
    const nx::ColorRef face = nx::rgb(40, 60, 150); // dark: white pointer
    struct Case {
        std::uint16_t steps, position;
        nx::Point inked, clear; // a pointer pixel, and the opposite side
    } cases[] = {
        {4, 0, {44, 20}, {44, 66}},  // up
        {4, 1, {67, 43}, {21, 43}},  // right
        {4, 2, {44, 66}, {44, 20}},  // down
        {4, 3, {21, 43}, {67, 43}},  // left
        {4, 5, {67, 43}, {21, 43}},  // a full turn and a quarter
        {12, 3, {67, 43}, {21, 43}}, // 3 of 12 steps: a quarter turn
    };
    for (const Case& t : cases) {
        Canvas c(120, 120);
        EXPECT_EQ(QZDrawKnob(c.dc(), t.steps, face, t.position), 1);
        EXPECT_EQ(inked(c), (nx::Rect{0, 0, 88, 86})) << t.steps << " " << t.position;
        // This dark face gets a white pointer, while the opposite side still shows the face
        // colour.
        EXPECT_EQ(c.s.pixel(t.inked.x, t.inked.y), kWhite) << t.position;
        EXPECT_EQ(c.s.pixel(t.clear.x, t.clear.y), face) << t.position;
        // For every position, the rim reads the light grey at the left and the darker grey at the
        // right.
        EXPECT_EQ(c.s.pixel(2, 43), light);  // rim lit on the upper left
        EXPECT_EQ(c.s.pixel(85, 43), shade); // shaded on the lower right
    }
    Canvas pale(120, 120);
    QZDrawKnob(pale.dc(), 4, nx::rgb(240, 240, 100), 0);
    EXPECT_EQ(pale.s.pixel(44, 25), kBlack); // a light face gets a black pointer

    Canvas none(120, 120);
    // Zero steps, like a null context, is refused with 0 and draws nothing.
    EXPECT_EQ(QZDrawKnob(none.dc(), 0, face, 0), 0);
    EXPECT_EQ(QZDrawKnob(nullptr, 4, face, 0), 0);
    EXPECT_EQ(none.count(kWhite), 120 * 120);
}
