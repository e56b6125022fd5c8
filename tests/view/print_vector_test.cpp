// The printed page as vector graphics: a PDF of shapes and text that shows
// the same picture as the composed image printed onto the same page.
#include "gui_app.h"

#include <nx/namepane/name_rows.h>
#include <nx/print/page.h>
#include <nx/view/frame.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

struct FixedSource : nx::view::FrameSource {
    nx::view::FrameData data;
    void withData(const std::function<void(const nx::view::FrameData&)>& use) override { use(data); }
};

bool have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class PrintVectorTest : public ::testing::Test {
protected:
    PrintVectorTest()
    {
        ensureGuiApp();
        char tmpl[] = "/tmp/nxprintXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // A 2K-sample capture of random levels held for random lengths, 24
        // channels and a bus, with a mark, the grid and the trigger line.
        std::mt19937 random(34);
        auto words = std::make_shared<std::uint32_t[]>(2048);
        std::uint32_t w = 0;
        for (int i = 0; i < 2048; ++i) {
            if (random() % 6 == 0)
                w ^= random() & random();
            words[i] = w;
        }
        capture_.valid = 1;
        capture_.samples = words;
        capture_.sampleCount = 2048;
        capture_.rateIndex = 17;
        capture_.triggerSample = 1024;
        BusRecord bus;
        bus.SetMembers(0xFFu);
        bus.SetName(u"Data");
        records_.push_back(bus);
        for (int c = 0; c < 24; ++c) {
            BusRecord r;
            r.SetMembers(1u << c);
            r.SetName(u"CH" + std::u16string(1, static_cast<char16_t>(u'A' + c)));
            records_.push_back(r);
        }
        marks_.push_back(MarkRecord{900, 0x00FFFF00, u"M1", 0});
        source_.data.capture = &capture_;
        source_.data.records = &records_;
        source_.data.centreSample = 1024;
        input_.source = &source_;
        input_.marks = &marks_;
        content_.date = QDate(2026, 12, 15);
        content_.names = [this](nx::Surface& s, const nx::Rect& r) {
            nx::namepane::drawNameColumn(s, r, records_, nx::namepane::NameRowsInput{});
        };
        content_.frame = [this](nx::Surface& s, const nx::Rect& r) {
            nx::view::paintFrame(s, nx::view::Rect{r.left, r.top, r.right, r.bottom}, input_);
        };
    }
    ~PrintVectorTest() override { std::filesystem::remove_all(dir_); }

    // A4 landscape at 300 dpi, as nxcli writes it: the page drawn as
    // shapes, or the composed image.
    std::string writePdf(const char* name, bool vector)
    {
        const std::string path = (dir_ / name).string();
        QPdfWriter pdf(QString::fromStdString(path));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(300);
        QPainter painter(&pdf);
        const QRect area = pdf.pageLayout().paintRectPixels(pdf.resolution());
        const nx::Rect page{0, 0, area.width(), area.height()};
        if (vector)
            nx::print::printPage(painter, page, width_, height_, content_);
        else
            nx::print::printPage(painter, page, nx::print::composePageImage(width_, height_, content_));
        painter.end();
        return path;
    }

    QImage rendered(const std::string& pdf, int dpi)
    {
        const std::string png = pdf + "-" + std::to_string(dpi);
        EXPECT_EQ(std::system(("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + pdf + "' '" + png + "'").c_str()),
                  0);
        return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
    }

    // The composed page's size: the default and a wide one.
    int width_ = 1000, height_ = 700;
    std::filesystem::path dir_;
    CaptureRecord capture_;
    std::vector<BusRecord> records_;
    std::vector<MarkRecord> marks_;
    FixedSource source_;
    nx::view::FrameInput input_;
    nx::print::PageContent content_;
};

// Blocks of 6 × 6 pixels at 150 dpi (about a pixel of the composed image):
// their average colour is about the same in both renderings, lines and
// glyphs being a little wider or softer at their edges; a missing or moved
// line, row or text changes blocks by far more.
struct Difference {
    double mean = 0;   // average of each block's largest channel difference
    int differing = 0; // blocks that differ by more than 60 of 255
    int blocks = 0;
    int dark = 0;      // blocks of the waveform area's black
};

Difference compare(const QImage& a, const QImage& b)
{
    constexpr int kBlock = 6;
    Difference d;
    double total = 0;
    for (int by = 0; by + kBlock <= a.height(); by += kBlock)
        for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
            int sum[2][3] = {};
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x)
                    for (int i = 0; i < 2; ++i) {
                        const QRgb p = (i == 0 ? a : b).pixel(x, y);
                        sum[i][0] += qRed(p), sum[i][1] += qGreen(p), sum[i][2] += qBlue(p);
                    }
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (kBlock * kBlock));
            ++d.blocks;
            total += worst;
            d.differing += worst > 60;
            d.dark += sum[1][0] + sum[1][1] + sum[1][2] < 3 * 60 * kBlock * kBlock;
        }
    d.mean = d.blocks > 0 ? total / d.blocks : 0;
    return d;
}

TEST_F(PrintVectorTest, RendersAsTheComposedImageDoes)
{
    if (!have("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QImage vector;
    Difference same;
    for (const auto& [w, h] : {std::pair{1600, 800}, std::pair{1000, 700}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        width_ = w;
        height_ = h;
        vector = rendered(writePdf("vector.pdf", true), 150);
        const QImage raster = rendered(writePdf("raster.pdf", false), 150);
        ASSERT_FALSE(vector.isNull());
        ASSERT_EQ(vector.size(), raster.size());
        same = compare(vector, raster);
        EXPECT_GT(same.dark, same.blocks / 5) << "the waveform area (black) is there";
        EXPECT_LT(same.mean, 10.0);
        EXPECT_LT(same.differing, same.blocks / 500) << same.differing << " of " << same.blocks << " blocks differ";
    }

    // The measure tells pictures apart: one mark moved by 30 samples (on the last, default size).
    marks_[0].position += 30;
    const QImage moved = rendered(writePdf("moved.pdf", false), 150);
    const Difference other = compare(vector, moved);
    EXPECT_GT(other.differing, same.blocks / 500) << other.differing << " of " << other.blocks << " blocks differ";
}

TEST_F(PrintVectorTest, HoldsTextAndEmbeddedFontsAndStaysSmall)
{
    // Wide pages hold as many crossings of the bus row as they have columns.
    width_ = 1600;
    height_ = 800;
    const std::string wide = writePdf("wide.pdf", true);
    EXPECT_LT(std::filesystem::file_size(wide), 120u * 1024u);
    width_ = 1000;
    height_ = 700;
    const std::string pdf = writePdf("page.pdf", true);
    EXPECT_LT(std::filesystem::file_size(pdf), 120u * 1024u);
    const std::string raster = writePdf("raster.pdf", false);
    EXPECT_LT(std::filesystem::file_size(pdf) * 2, std::filesystem::file_size(raster));
    if (!have("pdftotext") || !have("pdffonts"))
        GTEST_SKIP() << "poppler-utils are not installed";
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    for (const char* word : {"Velmora7316L", "2026-12-15", "Data", "CHA", "CHM", "CHT", "M1", "T+0.00ns", "+200.00us",
                             "-200.00us"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
    // Every font is embedded.
    const std::string fonts = run("pdffonts '" + pdf + "'");
    std::istringstream lines(fonts);
    std::string line;
    int listed = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue; // the heading and its rule
        ++listed;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
    }
    EXPECT_GT(listed, 0) << fonts;
}

} // namespace
