// nxcli render --scale N: the same picture at N device pixels per pixel.
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RenderScale : ::testing::Test {
    std::string dir;
    RenderScale()
    {
        char tmpl[] = "/tmp/nxscaleXXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~RenderScale() override { std::filesystem::remove_all(dir); }
    int render(const std::string& args)
    {
        const int raw = std::system(("NXCLI_VIRTUAL_CLOCK=1 '" + std::string(NXCLI_PATH) +
                                     "' --demo render --depth 2K --width 320 --height 200 " + args + " 2>/dev/null")
                                        .c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

} // namespace

// At 2 every line and fill of the 1x picture comes out as 2 x 2 device
// pixels in its place: the top left pixel of each block gives the 1x picture
// back, except where text is, which is drawn anew at the finer resolution.
TEST_F(RenderScale, TwoDrawsTheSamePictureWithSharperText)
{
    ASSERT_EQ(render("--out '" + dir + "/one.png'"), 0);
    ASSERT_EQ(render("--scale 1 --out '" + dir + "/same.png'"), 0);
    ASSERT_EQ(render("--scale 2 --out '" + dir + "/two.png'"), 0);
    const QImage one(QString::fromStdString(dir + "/one.png"));
    const QImage same(QString::fromStdString(dir + "/same.png"));
    const QImage two(QString::fromStdString(dir + "/two.png"));
    ASSERT_EQ(one.size(), QSize(320, 200));
    EXPECT_EQ(same, one);
    ASSERT_EQ(two.size(), QSize(640, 400));
    int differ = 0, green1 = 0, green2 = 0, mixedBlocks = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            differ += two.pixel(2 * x, 2 * y) != one.pixel(x, y);
            green1 += one.pixel(x, y) == qRgb(0, 255, 0);
            const QRgb a = two.pixel(2 * x, 2 * y);
            mixedBlocks += two.pixel(2 * x + 1, 2 * y) != a || two.pixel(2 * x, 2 * y + 1) != a ||
                           two.pixel(2 * x + 1, 2 * y + 1) != a;
        }
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) green2 += two.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green1, 500);
    EXPECT_EQ(green2, 4 * green1); // the waveforms: whole blocks in the same places
    EXPECT_GT(mixedBlocks, 50);    // text with detail inside a 1x pixel
    EXPECT_LT(differ, 320 * 200 / 20);
}

TEST_F(RenderScale, ABmpIsScaledToo)
{
    ASSERT_EQ(render("--scale 3 --out '" + dir + "/v.bmp'"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir + "/v.bmp"), 54u + 960u * 600u * 4u);
}

TEST_F(RenderScale, BadScalesAreABadCommandLine)
{
    for (const char* bad : {"0", "5", "1.5", "x", "-2", ""})
        EXPECT_EQ(render(std::string("--scale '") + bad + "' --out '" + dir + "/b.png'"), 1) << bad;
    EXPECT_EQ(render("--scale 2 --out '" + dir + "/p.pdf'"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.png"));
}
