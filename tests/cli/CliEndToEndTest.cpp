// Runs the built nxcli against the simulated instrument on a virtual clock.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Result of one nxcli run: status is the exit code when the child exited normally and -1 when it
// did not (for example when it was killed by a signal), and out and err hold the whole of its
// stdout and stderr.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode, so CRLF line ends survive for splitLines(text, "\r\n"); a
// file that cannot be opened gives an empty string rather than an error.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Wraps s in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so "it's" becomes 'it'\''s' and spaces or other shell characters reach nxcli as
// one argument.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test gets a fresh directory from mkdtemp for the CLI's stdout, stderr and output files, and
// TearDown removes it with everything in it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X characters in place, which is why the template is a writable
        // char array and not a string literal.
        char tmpl[] = "/tmp/nxcliXXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Builds one shell command: the optional NXCLI_VIRTUAL_CLOCK=1 prefix sets the variable for
    // the child only, then the quoted binary and each quoted argument follow, so runs on the
    // virtual clock repeat exactly.
    CliRun run(const std::vector<std::string>& args, bool virtualClock = true)
    {
        std::string cmd = std::string(virtualClock ? "NXCLI_VIRTUAL_CLOCK=1 " : "") + quote(NXCLI_PATH);
        for (const auto& a : args)
            cmd += " " + quote(a);
        // stdin comes from /dev/null so nxcli can never block on a terminal, and both streams go
        // to fixed files in the test directory that each run overwrites before they are read back.
        cmd += " >" + quote(file("stdout")) + " 2>" + quote(file("stderr")) + " </dev/null";
        CliRun r;
        const int raw = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code; WEXITSTATUS is only meaningful
        // when WIFEXITED holds.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(file("stdout"));
        r.err = readFile(file("stderr"));
        return r;
    }
    // Path of a file inside this test's temporary directory.
    std::string file(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// Keeps only text that is followed by eol, so a trailing piece without a terminator is dropped:
// "a\nb" gives {"a"} and "x\n" gives {"x"}. A multi-character eol such as "\r\n" is matched whole
// and skipped with strlen.
std::vector<std::string> splitLines(const std::string& text, const char* eol)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0, pos;
    while ((pos = text.find(eol, start)) != std::string::npos) {
        lines.push_back(text.substr(start, pos - start));
        start = pos + std::strlen(eol);
    }
    return lines;
}

// std::getline drops a trailing empty field, so "a,b," gives {"a","b"} and an empty line gives no
// fields at all.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string item;
    while (std::getline(s, item, ','))
        f.push_back(item);
    return f;
}

} // namespace

// With no settings given, frame prints the start-up frame as hex bytes, sixteen to a line, and the
// test pins every byte.
TEST_F(CliTest, FrameWithoutSettingsIsTheStartUpImage)
{
    const CliRun r = run({"--demo", "frame"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "7F 01 11 08 A7 05 A7 05 00 00 00 08 00 00 00 04\n"
                     "00 00 60 1C 00 00 00 00 00 00 FF FF 00 00 64 00\n"
                     "00 00 E8 03 00 00 FF FF FF FF FF FF FF FF FF FF\n"
                     "00 00 61 1C 00 00 00 00 00 00 FF FF 00 00 64 00\n"
                     "00 00 E8 03 00 00 FF FF FF FF FF FF FF FF FF FF\n"
                     "00 00 1A 2B\n");
}

TEST_F(CliTest, FrameCarriesTheSettings)
{
    // --device 1 chooses the second of the instruments that --demo=2 provides; with plain --demo a
    // high index is refused in BadInputFailsWithAMessage.
    const CliRun r = run({"--demo=2", "--device", "1", "frame", "--rate", "400MS/s", "--depth", "64M", "--pre",
                       "95", "--threshold-a", "7.5", "--trigger", "data:F0h=1010b"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.out, "\n");
    // The frame spans six output lines, the same count as the start-up frame.
    ASSERT_EQ(lines.size(), 6u);
    // Rate code 34, condition A on, threshold A clamped to 6 V (code 218), depth 67108352.
    // Pre-trigger 95 % of the depth: 63752934 = 0x03CCCAE6.
    EXPECT_EQ(lines[0], "7F 01 22 09 DA 00 A7 05 00 00 00 FE FF 03 E6 CA");
    // Block A: no edge, range enabled with mode 0 (the duration mode bits stay), minimum 0,
    // maximum 1010b spread over bits 4..7 = 0xA0, mask 0xF0.
    EXPECT_EQ(lines[1], "CC 03 60 1C 00 00 00 00 00 00 A0 00 00 00 64 00");
    // Only the first eight bytes of the third line are pinned: eight bytes at three characters
    // each ("XX ") make 24 characters.
    EXPECT_EQ(lines[2].substr(0, 24), "00 00 E8 03 00 00 F0 00 ");
}

TEST_F(CliTest, CaptureCsvTriggersOnTheRisingEdge)
{
    const auto out = file("cap.csv");
    const CliRun r = run({"--demo", "capture", "--trigger", "rise:A3", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(out);
    const auto lines = splitLines(text, "\r\n");
    // Three header lines (the rate and trigger titles, their values, the column titles) come
    // before the 2048 sample rows of the default depth.
    ASSERT_EQ(lines.size(), 3u + 2048u);
    EXPECT_EQ(lines[0], "Sample Rate,Trigger Sample");
    // 1024 is the middle of the 2048 samples, where the trigger sample sits.
    EXPECT_EQ(lines[1], "2MS/s,1024");
    const auto titles = splitFields(lines[2]);
    // The column is looked up by its title, so a change in column order does not break the test;
    // it must lie past column 0, which holds the sample number.
    int column = -1;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == "A3")
            column = static_cast<int>(i);
    ASSERT_GT(column, 0);
    // Row 3 + n holds sample n, so these are samples 1023 and 1024: A3 low just before the trigger
    // and high on it is the rising edge.
    const auto before = splitFields(lines[3 + 1023]);
    const auto at = splitFields(lines[3 + 1024]);
    EXPECT_EQ(before[0], "1023");
    EXPECT_EQ(before[column], "0");
    EXPECT_EQ(at[column], "1");
}

// The counter on B0..B7 (mask AAAAh) and the SPI clock on A3: with "both",
// the trigger waits for an A3 rise while the counter is 128 or above; with
// "either", the first A3 rise is enough.
TEST_F(CliTest, CaptureWithAnAdvanceTriggerCombinesItsConditions)
{
    // counterAtTrigger is the bit string read from columns B7 down to B0 on the trigger sample.
    struct Case {
        const char* trigger;
        const char* counterAtTrigger; // B7..B0
    } cases[] = {
        {"advance:both/edge:A3:rise/data:AAAAh:inside:128..255", "10000000"},
        {"advance:either/edge:A3:rise/data:AAAAh:inside:128..255", "00010000"},
        {"advance:only-a/edge:A3:rise/data:AAAAh:inside:128..255", "00010000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        const auto out = file("adv.csv");
        const CliRun r = run({"--demo", "capture", "--trigger", c.trigger, "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = splitLines(readFile(out), "\r\n");
        ASSERT_EQ(lines.size(), 3u + 2048u);
        const auto titles = splitFields(lines[2]);
        // Looks a title up and gives -1 when it is missing.
        auto column = [&titles](const std::string& name) {
            for (std::size_t i = 0; i < titles.size(); ++i)
                if (titles[i] == name)
                    return static_cast<int>(i);
            return -1;
        };
        const auto before = splitFields(lines[3 + 1023]);
        const auto at = splitFields(lines[3 + 1024]);
        EXPECT_EQ(before[column("A3")], "0");
        EXPECT_EQ(at[column("A3")], "1");
        std::string counter;
        // Reads B7 first, so the string is written most significant bit first.
        for (int k = 7; k >= 0; --k)
            counter += at[column("B" + std::to_string(k))];
        // For "both", "10000000" is 128, the lower end of the 128..255 range; "either" and
        // "only-a" stop on the same earlier counter value, the first A3 rise.
        EXPECT_EQ(counter, c.counterAtTrigger);
    }
}

TEST_F(CliTest, CaptureVcdUsesTheRateForItsTimescale)
{
    const auto out = file("cap.vcd");
    const CliRun r = run({"--demo", "capture", "--rate", "400MS/s", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vcd = readFile(out);
    // At 400MS/s a sample lasts 2.5 ns, which is 25 units of 100 ps, so the 2048 samples end at
    // 2048 * 25 = 51200.
    EXPECT_NE(vcd.find("$timescale 100 ps $end"), std::string::npos);
    // The characters from '!' to '@' are 32 consecutive ones, one per wire from A0 to B15.
    EXPECT_NE(vcd.find("$var wire 1 ! A0 $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 @ B15 $end"), std::string::npos);
    EXPECT_NE(vcd.find("#51200\n"), std::string::npos); // 2048 samples of 25 units
}

TEST_F(CliTest, RenderWritesAPngOfTheAskedSize)
{
    const auto out = file("view.png");
    const CliRun r = run({"--demo", "render", "--width", "640", "--height", "300", "--zoom", "0.05", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // QImage picks the format from the file; isNull means the file could not be read as an image.
    QImage image(QString::fromStdString(out));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 300);
    // Rows are drawn in green (the default bus colour).
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 1000);
}

// The ruler labels at the ends of the strip are drawn whole: the label that
// falls on the left edge at 1000 pixels holds as many text pixels as the same
// label 50 pixels in at 1100 pixels, and likewise on the right.
TEST_F(CliTest, RenderDrawsTheRulerLabelsAtTheEdgesWhole)
{
    // Counts pure black pixels in rows 17 to 28, with from included and to excluded.
    auto textPixels = [](const QImage& image, int from, int to) {
        int n = 0;
        for (int y = 17; y < 29; ++y) // the label part of the ruler strip, above the ticks
            for (int x = from; x < to; ++x)
                n += image.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    };
    // The same demo view is drawn at two widths, so its edge labels fall in different places.
    QImage images[2];
    const char* widths[2] = {"1000", "1100"};
    for (int i = 0; i < 2; ++i) {
        const auto out = file(i == 0 ? "narrow.png" : "wide.png");
        const CliRun r = run({"--demo", "render", "--width", widths[i], "--height", "100", "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(images[i].load(QString::fromStdString(out)));
    }
    // -250.00us at x 0 and at x 50; +250.00us at x 1000 and at x 1050.
    const int left = textPixels(images[1], 0, 100);
    const int right = textPixels(images[1], 1000, 1100);
    // Requiring more than 50 pixels keeps two empty windows from passing the equality checks
    // below.
    ASSERT_GT(left, 50);
    ASSERT_GT(right, 50);
    // On the narrow image the labels sit on the edges themselves; equal counts show that neither
    // label was clipped.
    EXPECT_EQ(textPixels(images[0], 0, 70), left);
    EXPECT_EQ(textPixels(images[0], 935, 1000), right);
}

TEST_F(CliTest, RenderWritesABitmapAndAPrintedPage)
{
    const auto bmp = file("view.bmp");
    CliRun r = run({"--demo", "render", "--width", "640", "--height", "300", "--out", bmp});
    ASSERT_EQ(r.status, 0) << r.err;
    // 54 bytes of BMP headers (a 14-byte file header and a 40-byte info header) plus four bytes
    // per pixel with no row padding: 54 + 768000 = 768054.
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 640u * 300u * 4u);
    QImage image(QString::fromStdString(bmp));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 300));
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 1000);

    const auto pdf = file("page.pdf");
    r = run({"--demo", "render", "--width", "1000", "--height", "600", "--out", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind at position 0 is a starts-with test for the PDF signature.
    EXPECT_EQ(readFile(pdf).rfind("%PDF", 0), 0u);
    // The raster check needs pdftoppm; without it the test is skipped, though the PDF signature
    // has already been checked.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const auto png = file("page");
    // -singlefile writes one page to the given base name with only ".png" added, which is the name
    // loaded on the next line.
    ASSERT_EQ(std::system(("pdftoppm -r 50 -png -singlefile " + quote(pdf) + " " + quote(png)).c_str()), 0);
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    // A4 landscape at 50 dpi; the image spans the page width under a margin,
    // keeping the view's shape: name column (button face) on the left,
    // waveforms (green) to its right, the caption in black at the top left.
    auto count = [&page](QRect area, auto match) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += match(QColor(page.pixel(x, y)));
        return n;
    };
    const int w = page.width();
    // Areas scale with the page width: a 1 % margin, an image 95 % of the width, and a height of
    // 60 % of that, the 1000 by 600 shape of the render; a width of 585 gives left 5, imageWidth
    // 555 and imageHeight 333.
    const int left = w / 100, imageWidth = w * 95 / 100, imageHeight = imageWidth * 6 / 10;
    const QRect caption(left, 0, imageWidth / 10, imageHeight / 12);
    const QRect names(left, imageHeight / 6, imageWidth / 12, imageHeight / 2);
    const QRect waves(left + imageWidth / 8, imageHeight / 6, imageWidth / 2, imageHeight / 2);
    // The colour tests are ranges rather than exact values, to allow for the shading of a page
    // rasterised at 50 dpi.
    EXPECT_GT(count(caption, [](QColor c) { return c.value() < 80; }), 10);
    EXPECT_GT(count(names, [](QColor c) { return c.red() > 225 && c.red() < 250 && c.green() > 225; }), 100);
    EXPECT_GT(count(waves, [](QColor c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; }), 100);
}

TEST_F(CliTest, BadInputFailsWithAMessage)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // The expected statuses are 1 for bad options or commands, 2 when no instrument can be used, 3
    // when a capture times out and 4 for file errors.
    const Case cases[] = {
        {{"--demo", "frame", "--rate", "3MS/s"}, 1, "valid rates (label or index 0-38): 400MS/s, 320MS/s"},
        {{"--demo", "frame", "--trigger", "rise:C1"}, 1, "'C1' is not a channel label"},
        {{"--demo", "capture"}, 1, "--out FILE is required"},
        {{"--demo", "launch"}, 1, "unknown command 'launch'"},
        {{"frame"}, 2, "no instrument found"},
        {{"scan"}, 2, "no instrument found"},
        {{"--demo", "--device", "5", "frame"}, 2, "no instrument at device index 5"},
        {{"--demo", "capture", "--out", "/nonexistent-dir/x.csv"}, 4,
         "Cann't save file: No such file or directory"},
        // B14 never moves: the rising edge never comes.
        {{"--demo", "capture", "--trigger", "rise:B14", "--timeout", "1", "--out", "x.csv"}, 3, "no capture within 1 s"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        // The last argument names the failing case in the message.
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A failing run must leave stdout empty, so error text never mixes with data.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(CliTest, HelpAndScan)
{
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // The help text has to document the --virtual-clock option.
    EXPECT_NE(help.out.find("--virtual-clock"), std::string::npos);
    const CliRun scan = run({"--demo=3", "scan"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    // With --demo=3, scan prints three lines, the first beginning "0 d7316-0".
    EXPECT_EQ(splitLines(scan.out, "\n").size(), 3u);
    EXPECT_EQ(scan.out.rfind("0 d7316-0", 0), 0u);
}

namespace {

// The transitions of one CSV column between samples a and b by the plain rule.
int transitionsInColumn(const std::vector<std::string>& lines, std::size_t column, int a, int b)
{
    // Levels come from row 3 onward, after the three header lines, and at() gives 0 outside the
    // capture. The loop compares the pairs (i, i + 1) for i from min(a, b) up to max(a, b) - 2, so
    // with a = 100 and b = 1900 the last pair is (1898, 1899). The count is negated when a > b.
    std::vector<int> level;
    for (std::size_t i = 3; i < lines.size(); ++i)
        level.push_back(std::stoi(splitFields(lines[i])[column]));
    auto at = [&](int i) { return i >= 0 && i < static_cast<int>(level.size()) ? level[i] : 0; };
    int t = 0;
    for (int i = std::min(a, b); i < std::max(a, b) - 1; ++i)
        t += at(i) != at(i + 1);
    return a > b ? -t : t;
}

} // namespace

TEST_F(CliTest, MeasureWithTheInitialMarksOnTheInstrument)
{
    // Without --in, measure captures from the simulated instrument and measures between the marks
    // it starts with.
    const CliRun r = run({"--demo", "measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.out, "\n");
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "  Interval  M1 - M2 = 120.00us");
    EXPECT_EQ(lines[1].rfind("  Cycles  A0  M1 - M2 = ", 0), 0u) << lines[1];
}

TEST_F(CliTest, MeasureInReadsBackACapturedFile)
{
    const std::string csv = file("cap.csv");
    // At 1MS/s each sample lasts 1 us, which keeps the intervals below easy to work out.
    ASSERT_EQ(run({"--demo", "capture", "--rate", "1MS/s", "--out", csv}).status, 0);
    const auto rows = splitLines(readFile(csv), "\r\n");
    ASSERT_EQ(rows.size(), 3u + 2048u);
    const auto titles = splitFields(rows[2]);
    const auto a3 = static_cast<std::size_t>(std::find(titles.begin(), titles.end(), "A3") - titles.begin());
    ASSERT_LT(a3, titles.size());
    // Counted here from the CSV on its own, to compare with nxcli's answer.
    const int spi = transitionsInColumn(rows, a3, 100, 1900);
    ASSERT_GT(spi, 0); // SPI clock activity: the test means something

    // far = 5000 lies beyond the 2048 samples of the capture.
    const CliRun r = run({"measure", "--in", csv, "--mark", "a=100", "--mark", "b=1900", "--mark", "far=5000",
                          "--measurement", "transitions:a:b:A3", "--measurement", "cycles:b:a:A3",
                          "--measurement", "interval:T:b", "--measurement", "rate:a:b",
                          "--measurement", "interval:a:far", "--centre", "1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = splitLines(r.out, "\n");
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "  Transitions  A3  a - b = " + std::to_string(spi));
    // Swapping the marks negates the count, and a cycle is two transitions with integer division
    // toward zero: spi = 41 gives -20.
    EXPECT_EQ(lines[1], "  Cycles  A3  b - a = " + std::to_string(-spi / 2));
    // 900.00us is 900 samples at 1 us, so T lies 900 samples before b = 1900, at sample 1000, the
    // value given to --centre.
    EXPECT_EQ(lines[2], "  Interval  T - b = 900.00us");
    // a to b spans 1800 samples, which is 1.8 ms, and 1 / 1.8 ms = 555.5 Hz, shown as 555Hz.
    EXPECT_EQ(lines[3], "  Rate  a - b = 555Hz");
    // A mark beyond the capture is measured where it is drawn, on the last sample.
    EXPECT_EQ(lines[4], "  Interval  a - far = 1.95ms");
}

// An export written under renamed channels reads back as the same capture
// (Open Capture and nxcli share the reader): a column whose name is unknown
// here takes its channel from its place in the default bus.
TEST_F(CliTest, MeasureInReadsAnExportWithRenamedChannels)
{
    const std::string plain = file("plain.csv");
    const std::string renamed = file("renamed.csv");
    ASSERT_EQ(run({"--demo", "capture", "--rate", "1MS/s", "--out", plain}).status, 0);
    ASSERT_EQ(run({"--demo", "capture", "--rate", "1MS/s", "--name", "A0=SCL", "--name", "A3=SPI CLK",
                   "--out", renamed})
                  .status,
              0);
    // The renamed channels keep their places among the column titles.
    ASSERT_NE(readFile(renamed).find("Sample Number,Bus1,SCL,A1,A2,SPI CLK,"), std::string::npos);

    const std::vector<std::string> measurements = {"--measurement", "transitions:M1:M2:A0", "--measurement",
                                                   "transitions:M1:M2:A3", "--measurement", "cycles:M1:M2:A3"};
    std::vector<std::string> args = {"measure", "--in", plain};
    args.insert(args.end(), measurements.begin(), measurements.end());
    // The plain file gives the reference output; only the --in path at args[2] changes for the
    // second run.
    const CliRun expected = run(args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    args[2] = renamed;
    const CliRun got = run(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    EXPECT_NE(expected.out.find("Transitions  A3  M1 - M2 = "), std::string::npos) << expected.out;
    // Columns are counted from 1: Sample Number is 1 and Bus1 is 2, so SCL is 3 and SPI CLK is 6.
    EXPECT_NE(got.err.find("column 3 'SCL' names no channel; read as A0"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("column 6 'SPI CLK' names no channel; read as A3"), std::string::npos) << got.err;
}

TEST_F(CliTest, MeasureInRefusesDamagedFiles)
{
    const std::string path = file("bad.csv");
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"Sample Rate,Trigger Sample\r\n9MS/s,0\r\n", "line 2: unknown rate label '9MS/s'"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,0\r\nSample Number,Bus,A0\r\n0,0x0,0\r\n1,0x1\r\n",
         "line 5: 2 fields, expected 3"},
        {"garbage\x01\xff", "line 1: expected 'Sample Rate,Trigger Sample', found 'garbage\\x01\\xFF'"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file before measuring it.
        std::ofstream(path, std::ios::binary) << c.text;
        const CliRun r = run({"measure", "--in", path});
        EXPECT_EQ(r.status, 4);
        // The whole of stderr is pinned: the program name, the path, the reason and one newline.
        EXPECT_EQ(r.err, "nxcli: " + path + ": " + c.error + "\n");
        EXPECT_TRUE(r.out.empty());
    }
    // A missing file is a file error too, status 4.
    const CliRun missing = run({"measure", "--in", file("none.csv")});
    EXPECT_EQ(missing.status, 4);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST_F(CliTest, MeasureInReadsCaptureFilesAndValueChangeDumpsAlike)
{
    // The simulated instrument on the virtual clock gives the same capture each run.
    std::vector<std::string> outputs;
    for (const char* name : {"same.csv", "same.nxc", "same.vcd", "same.txt"}) {
        const std::string path = file(name);
        ASSERT_EQ(run({"--demo", "capture", "--rate", "1MS/s", "--out", path}).status, 0) << name;
        // A name that hides the kind: told by the content.
        const std::string hidden = file("hidden.dat");
        std::filesystem::copy_file(path, hidden, std::filesystem::copy_options::overwrite_existing);
        const CliRun r = run({"measure", "--in", hidden, "--measurement", "transitions:M1:M2:A3",
                              "--measurement", "cycles:M1:M2:B0", "--measurement", "interval:T:M2"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        // None of the four formats may give warnings.
        EXPECT_TRUE(r.err.empty()) << r.err;
        outputs.push_back(r.out);
    }
    EXPECT_NE(outputs[0].find("  Interval  T - M2 = 120.00us"), std::string::npos) << outputs[0];
    for (const std::string& out : outputs)
        EXPECT_EQ(out, outputs[0]);
}

TEST_F(CliTest, MeasureInRefusesDamagedCaptureFilesAndDumps)
{
    const std::string nxc = file("bad.nxc");
    ASSERT_EQ(run({"--demo", "capture", "--out", nxc}).status, 0);
    std::string bytes = readFile(nxc);
    // XOR with 0x40 flips one bit near the end of the file, which is enough to make the chunk's
    // CRC fail.
    bytes[bytes.size() - 20] ^= 0x40; // inside the last chunk's packed samples
    std::ofstream(nxc, std::ios::binary) << bytes;
    CliRun r = run({"measure", "--in", nxc});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "nxcli: " + nxc + ": chunk 0 is damaged (CRC mismatch)\n");

    const std::string vcd = file("bad.vcd");
    // The second time stamp, #2, is earlier than #5, and it sits on the third line.
    std::ofstream(vcd, std::ios::binary) << "$timescale 1 ns $end $var wire 1 ! x $end $enddefinitions $end\n#5 1!\n#2\n";
    r = run({"measure", "--in", vcd});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "nxcli: " + vcd + ": line 3: time stamp '#2' goes back\n");
    EXPECT_TRUE(r.out.empty());
}

TEST_F(CliTest, MeasureInOfAFileWithoutSamplesPrintsEmptyLines)
{
    const std::string path = file("empty.csv");
    // The file has headers and a single Sample Number column but no sample rows.
    std::ofstream(path, std::ios::binary) << "Sample Rate,Trigger Sample\r\n2MS/s,0\r\nSample Number\r\n";
    const CliRun r = run({"measure", "--in", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two measurement lines, each one empty.
    EXPECT_EQ(r.out, "\n\n");
}
