// File > Export and Print on a live document, through the real dialogs.
#include "background_export.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "ui_helpers.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace nx::shell;

namespace {

using nx::testing::answerFileDialog;
using nx::testing::waitUntil;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so later
// checks fail rather than throw.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test gets a fresh simulator, a shown main frame with one document whose capture is stopped,
// and its own temporary folder.
class ExportPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_ = nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1000, 700);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        // Wait for a capture, then stop so that every export sees the same one.
        ASSERT_TRUE(waitUntil([&] { return doc_->document().shownSampleCount() > 0 &&
                                           doc_->document().lockDisplayData().shownCapture().hasSamples(); }));
        // Clicking the run button stops capturing; waiting for the "Stop" state text confirms the
        // engine has stopped before any export runs.
        frame_->controlWindow()->runButton()->click();
        ASSERT_TRUE(waitUntil([&] { return frame_->captureStateText() == QStringLiteral("Stop"); }));
        QTest::qWait(300); // a capture already fetched is still shown
        // The process id in the folder name keeps test processes running at the same time from
        // sharing or deleting each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("nx_shell_export_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // The frame, and the document in it, is destroyed before the backend is cleared, so
        // nothing in them is left using a cleared backend.
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }
    QString path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }

    nx::sim::SimulatedBackend* sim_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    std::filesystem::path dir_;
};

} // namespace

TEST_F(ExportPrintTest, CsvAndTxtFromTheFileMenuAreTheSameFile)
{
    // Exports finish asynchronously, so each trigger is followed by a wait until the spy has
    // counted one more finish.
    QSignalSpy finished(doc_, &DocumentWindow::dataExportFinished);
    QString title;
    QStringList filters;
    // The helper also records the title and the filter list of the dialog it answers, so the
    // dialog's text can be checked.
    answerFileDialog(path("a.csv"), &title, &filters);
    frame_->action(nx::cmd::ExportCsv)->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(title, QStringLiteral("Save file"));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Data File(*.CSV")));
    EXPECT_EQ(filters[1], QStringLiteral("All Files(*.*)"));

    // Both commands write the same content, so the TXT file is compared byte for byte with the CSV
    // one below.
    answerFileDialog(path("a"));
    frame_->action(nx::cmd::ExportTxt)->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    // The default extension is added.
    const std::string csv = readFile(dir_ / "a.csv");
    // rfind at position 0 checks that the file starts with this header line, which ends in CR LF.
    EXPECT_EQ(csv.rfind("Sample Rate,Trigger Sample\r\n", 0), 0u);
    EXPECT_GT(csv.size(), 2048u * 10);
    EXPECT_EQ(readFile(dir_ / "a.TXT"), csv);
}

TEST_F(ExportPrintTest, BitmapOfTheMainWindowAfterOneSecond)
{
    answerFileDialog(path("screen.bmp"));
    QElapsedTimer t;
    t.start();
    frame_->action(nx::cmd::ExportBmp)->trigger();
    // The bitmap is written only after a delay, so the wait runs for up to 10 seconds instead of
    // the default.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(dir_ / "screen.bmp"); }, 10000));
    // 990 rather than 1000 allows for timer slack while still showing that the delay took place.
    EXPECT_GE(t.elapsed(), 990);
    const std::string bmp = readFile(dir_ / "screen.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const QImage image(path("screen.bmp"));
    ASSERT_FALSE(image.isNull());
    // The window as it is on the screen, clipped to the screen.
    const QRect onScreen = frame_->frameGeometry() & frame_->screen()->geometry();
    EXPECT_EQ(image.size(), onScreen.size());
}

TEST_F(ExportPrintTest, PrintingToAPdfFile)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("page.pdf"));
    // The PDF is read right after this call, so the file must be fully written when printTo
    // returns.
    doc_->printTo(printer);
    const std::string pdf = readFile(dir_ / "page.pdf");
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    // Printed as shapes and text: the caption, the date and the channel
    // names are words of the page.
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
        const auto text = dir_ / "page.txt";
        // The paths are quoted so that spaces in the temporary folder do not split the shell
        // command.
        ASSERT_EQ(std::system(("pdftotext '" + (dir_ / "page.pdf").string() + "' '" + text.string() + "'").c_str()), 0);
        const std::string words = readFile(text);
        for (const QString& word : {QStringLiteral("Velmora7316L"), QDate::currentDate().toString(Qt::ISODate),
                                    QStringLiteral("A0"), QStringLiteral("B1")})
            EXPECT_NE(words.find(word.toStdString()), std::string::npos) << word.toStdString() << " in\n" << words;
    }
    // The page is composed at the view's client size.
    const QImage page = doc_->composedPage();
    EXPECT_EQ(page.size(), doc_->view()->viewport()->size());
    // The name column (button face) left of the waveforms.
    int face = 0;
    // The scan skips the top 40 and bottom 20 rows and covers the 100 leftmost columns, counting
    // the light grey button-face pixels.
    for (int y = 40; y < page.height() - 20; ++y)
        for (int x = 0; x < 100; ++x)
            face += page.pixel(x, y) == qRgb(240, 240, 240);
    // At least a third of the scanned pixels must be face: with a page 460 high, 400 rows times
    // 100 columns gives 40000 pixels and a threshold of 13333.
    EXPECT_GT(face, 100 * (page.height() - 60) / 3);
}
