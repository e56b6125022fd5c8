// Waveforms of 16-bit samples on the 256-level scale.
#include "drawlib_fixture.h"

#include <cmath>
#include <limits>

using namespace nxtest;

namespace {

constexpr nx::ColorRef kYellow = nx::rgb(255, 255, 0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// y of the only yellow pixel in column x, or -1.
int yellowIn(const Canvas& c, int x)
{
    int found = -1;
    for (int y = 0; y < c.s.height(); ++y)
        if (c.s.pixel(x, y) == kYellow) {
            if (found >= 0) return -2;
            found = y;
        }
    return found;
}

bool untouchedOutside(const Canvas& c, const nx::Rect& inclusive, nx::ColorRef colour)
{
    for (int y = 0; y < c.s.height(); ++y)
        for (int x = 0; x < c.s.width(); ++x) {
            const bool in = x >= inclusive.left && x <= inclusive.right && y >= inclusive.top && y <= inclusive.bottom;
            if (!in && c.s.pixel(x, y) != colour) {
                ADD_FAILURE() << "pixel " << x << "," << y << " outside the rectangle";
                return false;
            }
        }
    return true;
}

} // namespace

TEST(ScopeWave, LevelScaleTruncatesOffsetsAndClamps)
{
    // A rectangle 255 pixels high: y = 255 - level. One sample drawn as a dot
    // at the centre x = 50.
    struct Case {
        int16_t v;
        double scale;
        int32_t level;
        int y;
    } cases[] = {
        {0, 1.0, 128, 128},       // level 127
        {100, 1.0, 128, 28},      // 227
        {200, 1.0, 128, 0},       // 327: limited to 255, the top row
        {-200, 1.0, 128, 255},    // -73: limited to 0, the bottom row
        {7, 2.0, 128, 125},       // trunc(3.5) = 3: 130
        {-7, 2.0, 128, 131},      // trunc(-3.5) = -3, toward zero: 124
        {100, -4.0, 128, 153},    // a negative scale turns the trace over: 102
        {32767, 0.5, 0, 0},       // huge values limited
        {-32768, -1.0, 128, 0},   // 32768 + 127
        {0, 1.0, 1000, 255},      // the level moves the trace off the bottom
        {0, 1.0, -1000, 0},       // and off the top
    };
    for (const Case& t : cases) {
        Canvas c(101, 256);
        EXPECT_EQ(QZDrawWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, &t.v, 1, 0, 1.0, 0.0, t.scale, t.level, 1, 1), 1);
        EXPECT_EQ(yellowIn(c, 50), t.y) << t.v << " / " << t.scale << " level " << t.level;
    }
}

TEST(ScopeWave, LevelToYInAnyHeight)
{
    // y = top + trunc((bottom - top) / 255 * (255 - level)): top 10, bottom 110.
    struct Case {
        int16_t v;
        int y;
    } cases[] = {{0, 110}, {255, 10}, {128, 59}, {1, 109}, {254, 10}};
    for (const Case& t : cases) {
        Canvas c(101, 120);
        QZDrawWaveInYT(c.dc(), 0, 10, 100, 110, kYellow, &t.v, 1, 0, 1.0, 0.0, 1.0, 255, 1, 1);
        EXPECT_EQ(yellowIn(c, 50), t.y) << t.v;
    }
}

TEST(ScopeWave, SamplesStepOutwardFromTheCentre)
{
    // Dots: sample k at the truncated accumulator, centre sample at x = 50 + offset.
    std::vector<int16_t> v(40, 0);
    for (const double step : {10.0, 0.25, 3.3}) {
        for (const double offset : {0.0, 2.7}) {
            Canvas c(101, 256);
            QZDrawWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, v.data(), 40, 20, step, offset, 1.0, 128, 1, 1);
            std::string expected(101, '.');
            double acc = 50 + offset;
            // Truncation is toward zero: -0.5 is drawn at x = 0.
            for (int k = 20; k < 40 && int(acc) <= 100; ++k, acc += step) expected[std::size_t(int(acc))] = '#';
            acc = 50 + offset;
            for (int k = 20; k >= 0 && int(acc) >= 0; --k, acc -= step) expected[std::size_t(int(acc))] = '#';
            EXPECT_EQ(c.row(128, kYellow, 0, 101), expected) << step << " " << offset;
        }
    }
}

TEST(ScopeWave, LinesJoinSamplesAndRollGrowsFromTheRightEdge)
{
    Canvas c(101, 256);
    const int16_t v[] = {0, 100, 0};
    QZDrawWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, v, 3, 1, 10.0, 0.0, 1.0, 128, 0, 1);
    EXPECT_EQ(c.s.pixel(50, 28), kYellow);   // the centre sample, level 227
    // Sloped lines to the outer samples at x = 40 and 60, whose own pixels are left out.
    for (int x : {45, 55}) { // half way down: rows around 78
        const std::string col = c.column(x, kYellow, 0, 256);
        EXPECT_NEAR(double(col.find('#') + col.rfind('#')) / 2, 78, 1.5) << x;
    }
    EXPECT_EQ(c.s.pixel(41, 118), kYellow);
    EXPECT_EQ(c.s.pixel(40, 128), kWhite);
    EXPECT_EQ(c.s.pixel(60, 128), kWhite);

    // Roll: the last sample at the right edge, each earlier one a step left; the centre is ignored.
    Canvas roll(101, 256);
    const int16_t flat[] = {0, 0, 0, 0, 0};
    EXPECT_EQ(QZDrawWaveInYT(roll.dc(), 0, 0, 100, 255, kYellow, flat, 5, 99, 10.0, 7.0, 1.0, 128, 2, 1), 1);
    EXPECT_EQ(roll.row(128, kYellow, 0, 101), std::string(61, '.') + std::string(40, '#'));
}

TEST(ScopeWave, SquareWaveHoldsEachLevelUntilTheNextSample)
{
    Canvas c(101, 256);
    const int16_t v[] = {0, 100, 100, 0};
    EXPECT_EQ(QZDrawSquareWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, v, 4, 0, 10.0, 0.0, 1.0, 128, 0, 1), 1);
    // Samples at x = 50, 60, 70, 80: low 50..59, edge at 60, high 60..79, edge at 80.
    EXPECT_EQ(c.row(128, kYellow, 45, 85), "....." + std::string(11, '#') + std::string(24, '.'));
    EXPECT_EQ(c.row(28, kYellow, 45, 85), std::string(15, '.') + std::string(21, '#') + "....");
    EXPECT_EQ(c.column(60, kYellow, 28, 129), std::string(101, '#'));
    // The last sample's span is not drawn: the edge down to it stops above its level.
    EXPECT_EQ(c.column(80, kYellow, 0, 256).rfind('#'), 127u);
    EXPECT_EQ(c.count(kYellow), 11 + 21 + 99 + 99); // rows 128, 28 and the two edges between
}

TEST(ScopeWave, VbVariantTakesTheColourInParts)
{
    std::vector<int16_t> v(300);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = int16_t(std::lround(90 * std::sin(k * 0.1)));
    for (int type : {0, 1, 2}) {
        Canvas a(120, 90), b(120, 90);
        QZDrawWaveInYT(a.dc(), 10, 10, 109, 79, nx::rgb(12, 34, 56), v.data(), 300, 150, 0.7, 0.0, 1.5, 128, type, 2);
        QZDrawWaveInYTVB(b.dc(), 10, 10, 109, 79, 0x10C, 0x322, 0x738, v.data(), 300, 150, 0.7, 0.0, 1.5, 128, type,
                         2);
        EXPECT_TRUE(a.sameAs(b)) << type;
        EXPECT_GT(a.count(nx::rgb(12, 34, 56)), 50) << type;
    }
}

TEST(ScopeWave, NothingIsDrawnOutsideTheRectangle)
{
    std::vector<int16_t> v(500);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = int16_t(std::lround(30000 * std::sin(k * 0.05)));
    const int L = 20, T = 20, R = 119, B = 79;
    for (int width : {1, 8}) {
        for (int type : {0, 1, 2}) {
            for (double offset : {-300.0, 0.0, 45.5}) {
                Canvas c(140, 100);
                QZDrawWaveInYT(c.dc(), L, T, R, B, kYellow, v.data(), 500, 250, 1.7, offset, 100.0, 128, type, width);
                QZDrawSquareWaveInYT(c.dc(), L, T, R, B, kRed, v.data(), 500, 250, 0.9, offset, 100.0, 60, type,
                                     width);
                QZDrawWaveInYTNew(c.dc(), L, T, R, B, kBlue, v.data(), 500, 250, 1.3, 0.02, offset, 5.0, 200, width);
                EXPECT_GT(c.count(kYellow), 0);
                EXPECT_TRUE(untouchedOutside(c, {L, T, R, B}, kWhite)) << width << " " << type << " " << offset;
            }
        }
    }
    Canvas c(140, 100);
    Backup_QZDrawWaveInRoll(c.dc(), L, T, R, B, kYellow, v.data(), 500, 0, 0, 10.0, 128);
    QZDrawWaveInXY(c.dc(), L, T, R, B, kRed, v.data(), v.data() + 100, 400, 128, 128);
    QZDrawWaveInXYNew(c.dc(), L, T, R, B, kBlue, v.data(), v.data() + 100, 400, 128, 128);
    EXPECT_GT(c.count(kBlue), 0);
    EXPECT_TRUE(untouchedOutside(c, {L, T, R, B}, kWhite));
}

TEST(ScopeWave, BadArgumentsDrawNothing)
{
    const int16_t v[] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        HDC_NX nullDc;
        const int16_t* samples;
        uint32_t count, centre;
        double step, offset, scale;
        int right;
    } cases[] = {
        {"no samples", nullptr, nullptr, 4, 1, 1, 0, 1, 100},
        {"no samples to draw", nullptr, v, 0, 0, 1, 0, 1, 100},
        {"centre beyond the samples", nullptr, v, 4, 4, 1, 0, 1, 100},
        {"step 0", nullptr, v, 4, 1, 0, 0, 1, 100},
        {"negative step", nullptr, v, 4, 1, -1, 0, 1, 100},
        {"step NaN", nullptr, v, 4, 1, kNaN, 0, 1, 100},
        {"offset infinite", nullptr, v, 4, 1, 1, kInf, 1, 100},
        {"scale 0", nullptr, v, 4, 1, 1, 0, 0, 100},
        {"scale NaN", nullptr, v, 4, 1, 1, 0, kNaN, 100},
        {"scale infinite", nullptr, v, 4, 1, 1, 0, kInf, 100},
        {"right left of left", nullptr, v, 4, 1, 1, 0, 1, -1},
    };
    for (const Case& t : cases) {
        Canvas c(101, 256);
        for (int type : {0, 1}) {
            EXPECT_EQ(QZDrawWaveInYT(c.dc(), 0, 0, t.right, 255, kYellow, t.samples, t.count, t.centre, t.step,
                                     t.offset, t.scale, 128, type, 1),
                      0)
                << t.what;
            EXPECT_EQ(QZDrawSquareWaveInYT(c.dc(), 0, 0, t.right, 255, kYellow, t.samples, t.count, t.centre,
                                           t.step, t.offset, t.scale, 128, type, 1),
                      0)
                << t.what;
        }
        EXPECT_EQ(Backup1_QZDrawWaveInYT(c.dc(), 0, 0, t.right, 255, kYellow, t.samples, t.count, t.centre, t.step,
                                         t.scale, 128),
                  t.offset == 0 ? 0 : 1)
            << t.what;
        EXPECT_EQ(c.count(kWhite), 101 * 256) << t.what;
    }
    EXPECT_EQ(QZDrawWaveInYT(nullptr, 0, 0, 100, 255, kYellow, v, 4, 1, 1, 0, 1, 128, 0, 1), 0);
    // The roll display needs no centre, but samples and a scale.
    Canvas c(101, 256);
    EXPECT_EQ(QZDrawWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, v, 0, 0, 1, 0, 1, 128, 2, 1), 0);
    EXPECT_EQ(Backup_QZDrawWaveInRoll(c.dc(), 0, 0, 100, 255, kYellow, v, 0, 0, 0, 1, 128), 0);
    EXPECT_EQ(Backup_QZDrawWaveInRoll(c.dc(), 0, 0, 100, 255, kYellow, nullptr, 4, 0, 0, 1, 128), 0);
    EXPECT_EQ(Backup_QZDrawWaveInRoll(c.dc(), 0, 0, 100, 255, kYellow, v, 4, 0, 0, 0, 128), 0);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 100, 255, kYellow, v, 4, 1, 0.0, 1, 0, 0, 128, 1), 0);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 100, 255, kYellow, v, 4, 1, 1.0, kNaN, 0, 0, 128, 1), 0);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 100, 255, kYellow, v, 4, 4, 1.0, 1, 0, 0, 128, 1), 0);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 100, 255, kYellow, nullptr, 4, 1, 1.0, 1, 0, 0, 128, 1), 0);
    EXPECT_EQ(QZDrawWaveInXY(c.dc(), 0, 0, 100, 255, kYellow, v, nullptr, 4, 128, 128), 0);
    EXPECT_EQ(QZDrawWaveInXYNew(c.dc(), 0, 0, 100, 255, kYellow, nullptr, v, 4, 128, 128), 0);
    EXPECT_EQ(QZDrawWaveInXY(c.dc(), 0, 0, 100, 255, kYellow, v, v, 0, 128, 128), 0);
    EXPECT_EQ(QZDrawWaveInXY(c.dc(), 100, 0, 0, 255, kYellow, v, v, 4, 128, 128), 0);
    EXPECT_EQ(c.count(kWhite), 101 * 256);
}

TEST(ScopeWave, BackupYtScalesButDrawsNothing)
{
    std::vector<int16_t> v(1000, 100);
    Canvas c(101, 256);
    EXPECT_EQ(Backup1_QZDrawWaveInYT(c.dc(), 0, 0, 100, 255, kYellow, v.data(), 1000, 500, 0.5, 1.0, 128), 1);
    EXPECT_EQ(c.count(kWhite), 101 * 256);
}

TEST(ScopeWave, BackupRollWidthGrowsATenThousandthOfTheWidthPerSample)
{
    // Width 2000: 0.2 pixels per sample. 51 samples span 10 pixels, 201 span 40.
    std::vector<int16_t> v(201, 0);
    for (const auto& [count, span] : {std::pair{51u, 10}, std::pair{201u, 40}}) {
        Canvas c(2010, 256);
        EXPECT_EQ(Backup_QZDrawWaveInRoll(c.dc(), 0, 0, 2000, 255, kYellow, v.data(), count, 7, 3.0, 1.0, 128), 1);
        const std::string row = c.row(128, kYellow, 0, 2010);
        EXPECT_EQ(row.rfind('#'), 2000u) << count; // the last sample on the right edge
        // The first sample's own pixel is left out (the line stops before it);
        // the accumulated steps may land one pixel either side.
        EXPECT_NEAR(double(row.find('#')), 2000.0 - span + 1, 1.0) << count;
        EXPECT_EQ(c.count(kYellow), int(row.rfind('#') - row.find('#') + 1)) << count;
    }
}

TEST(ScopeWave, NewTimeWaveformUsesScaleFactorsAndProducts)
{
    // Sample k at x = trunc(50 + 0.5 + (k - 1) * 20): 30, 50, 70; levels
    // trunc(v * yScale + yOffset) + 127.
    const int16_t v[] = {0, 100, 0};
    Canvas c(101, 256);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 100, 255, kYellow, v, 3, 1, 20.0, 1.0, 0.5, 0.0, 128, 1), 1);
    EXPECT_EQ(c.s.pixel(30, 128), kYellow);
    EXPECT_EQ(c.s.pixel(50, 28), kYellow);
    EXPECT_EQ(c.s.pixel(70, 128), kWhite); // the last point is left out
    EXPECT_EQ(c.s.pixel(69, 123), kYellow);

    struct Case {
        int16_t v;
        double yScale, yOffset;
        int y;
    } cases[] = {{100, 0.5, 10.0, 68}, {100, 0.0, 0.0, 128}, {-10, 1.0, -0.5, 138}, {100, 10.0, 0.0, 0}};
    for (const Case& t : cases) {
        Canvas d(101, 256);
        QZDrawWaveInYTNew(d.dc(), 0, 0, 100, 255, kYellow, &t.v, 1, 0, 1.0, t.yScale, 0.0, t.yOffset, 128, 1);
        EXPECT_EQ(yellowIn(d, 50), t.y) << t.v << " " << t.yScale << " " << t.yOffset;
    }
}

TEST(ScopeWave, XyPlotsKeepTheirMargins)
{
    // Levels v + (255 - level); level 255 takes the samples as they are.
    const int16_t xs[] = {0, 255, 128, 400, -400};
    const int16_t ys[] = {0, 255, 128, 400, -400};
    Canvas a(220, 120), b(220, 120);
    EXPECT_EQ(QZDrawWaveInXY(a.dc(), 0, 0, 200, 102, kYellow, xs, ys, 5, 255, 255), 1);
    EXPECT_EQ(QZDrawWaveInXYNew(b.dc(), 0, 0, 200, 102, kYellow, xs, ys, 5, 255, 255), 1);
    // With margins of 20: x = 20 + trunc(160 / 255 * level); y = trunc(102 / 255 * (255 - level)).
    EXPECT_EQ(a.s.pixel(20, 102), kYellow);
    EXPECT_EQ(a.s.pixel(180, 0), kYellow);
    EXPECT_EQ(a.s.pixel(20 + 80, 50), kYellow);
    EXPECT_EQ(a.count(kYellow), 3); // the out-of-range points land on the corners
    EXPECT_EQ(b.s.pixel(0, 102), kYellow);
    EXPECT_EQ(b.s.pixel(200, 0), kYellow);
    EXPECT_EQ(b.s.pixel(100, 50), kYellow);
    EXPECT_EQ(b.count(kYellow), 3);
    // The levels move the points.
    Canvas c(220, 120);
    QZDrawWaveInXYNew(c.dc(), 0, 0, 200, 102, kYellow, xs, ys, 1, 0, 255);
    EXPECT_EQ(c.s.pixel(200, 102), kYellow);
}
