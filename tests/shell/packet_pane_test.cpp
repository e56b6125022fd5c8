// View > Decoded Packets in the running program: the table of every decoded
// frame of the capture shown, checked against `nxcli decode` on the same
// capture file; a click on a row centres the view on the frame; the search
// narrows the rows and "Export CSV..." writes exactly the rows shown.
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/PacketModel.h>
#include <nx/decoders/SwitchDecoder.h>
#include <nx/driver.h>
#include <nx/sim/simulated_backend.h>
#include <nx/sim/signals.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace nx::shell;
using nx::decoders::CPacketPane;
using nx::decoders::PacketModel;
using nx::testing::answerFileDialog;
using nx::testing::waitUntil;
namespace ch = nx::sim::channel;

namespace {

// Reads the file with getline, so a final newline adds no empty entry and an unreadable or missing
// file yields an empty vector, which the size checks of the callers then reject. Binary mode
// leaves any carriage return at the end of a line in place.
std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);)
        out.push_back(line);
    return out;
}

// Splits on commas with no quoting rules. getline drops an empty last field, so one "" is added
// for a line ending in a comma: "a,,b," gives "a", "", "b" and then "", four fields. The six-field
// check below relies on this for rows whose last column is empty.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string item; std::getline(s, item, ',');)
        out.push_back(item);
    if (!line.empty() && line.back() == ',')
        out.push_back("");
    return out;
}

// The line goes through the shell with NXCLI_VIRTUAL_CLOCK=1 set for that child only. The program
// path is single-quoted, but args are pasted as given, so callers quote their own paths. A run
// ended by a signal returns -1, which no comparison with 0 accepts.
int runNxcli(const std::string& args)
{
    const int raw = std::system((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Each test gets a fresh capture file, a main frame with one document opened from that file, the
// I2C, UART and SPI decoders switched on, and the Decoded Packets dock shown and filled. TearDown
// destroys the frame before it clears the driver backend, then deletes the folder.
class PacketPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the process id, so concurrent test processes do not share files;
        // tests in one process recreate it after TearDown removes it.
        dir_ = std::filesystem::temp_directory_path() / ("nx_packet_pane_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // One capture of the simulated instrument's serial traffic, kept in a file.
        ASSERT_EQ(runNxcli("--demo capture --depth 100K --out '" + path("traffic.nxc") + "' 2>/dev/null"), 0);

        // The simulator is installed before the frame and its document are made, and it is cleared
        // only after the frame is gone.
        nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1200, 800);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        // The spy exists before openCaptureFrom is called, so an emission made during that call is
        // still counted.
        QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
        doc_->openCaptureFrom(QString::fromStdString(path("traffic.nxc")));
        ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        // front().front() is the first argument of the first emission, a success flag; false means
        // the file did not load.
        ASSERT_TRUE(opened.front().front().toBool());

        // I2C on A0/A1, the UART's TXD on A2 at 115200 baud, SPI's MOSI and
        // MISO on A4/A5 with the clock on A3 and chip select on A6.
        nx::decoders::DecoderSettings& s = doc_->document().decoderSettings();
        s.iic.sclChannel = ch::kI2cScl;
        s.iic.sdaChannel = ch::kI2cSda;
        s.uart.baudIndex = 9;
        s.uart.txChannel = ch::kUartTx;
        s.spi.clockChannel = ch::kSpiSclk;
        s.spi.mosiChannel = ch::kSpiMosi;
        s.spi.misoChannel = ch::kSpiMiso;
        s.spi.misoEnabled = 1;
        s.spi.csChannel = ch::kSpiCs;
        // The settings above are filled in first, so each decoder starts with its channels already
        // chosen; true switches it on.
        for (auto kind : {nx::decoders::DecoderKind::I2c, nx::decoders::DecoderKind::Uart,
                          nx::decoders::DecoderKind::Spi})
            nx::decoders::SwitchDecoder(doc_->document(), kind, true, doc_->switchHooks());

        QAction* show = frame_->action(nx::cmd::ShowPackets);
        ASSERT_NE(show, nullptr);
        ASSERT_TRUE(show->isEnabled());
        // The dock starts hidden; triggering the action shows it and sets the action's check mark.
        EXPECT_FALSE(frame_->packetPane()->isVisible());
        show->trigger();
        ASSERT_TRUE(waitUntil([&] { return frame_->packetPane()->isVisible(); }));
        EXPECT_TRUE(show->isChecked());
        // qobject_cast yields null if the dock holds any other widget, which the next assertion
        // catches.
        pane_ = qobject_cast<CPacketPane*>(frame_->packetPane()->widget());
        ASSERT_NE(pane_, nullptr);
        // Decoding the whole capture can take a while, hence the longer limit; on failure the
        // pane's status text is printed.
        ASSERT_TRUE(waitUntil([&] { return pane_->model()->frameCount() > 0; }, 15000)) << pane_->statusText().toStdString();
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // data() with no role reads Qt::DisplayRole, so the comparisons use the text the table shows,
    // not stored values.
    std::string cell(int row, int column) const
    {
        return pane_->model()->index(row, column).data().toString().toStdString();
    }

    std::filesystem::path dir_;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    CPacketPane* pane_ = nullptr;
};

TEST_F(PacketPaneTest, ListsWhatNxcliDecodePrintsForTheSameCapture)
{
    // The channels match SetUp: I2C on A0,A1, UART TXD on A2 at 115200, SPI clock, MOSI, MISO and
    // chip select on A3 to A6, so both sides decode the same lines.
    ASSERT_EQ(runNxcli("decode --in '" + path("traffic.nxc") + "' --i2c A0,A1 --uart A2,115200 --spi A3,A4,A5,A6 --out '" +
                       path("cli.csv") + "'"),
              0);
    const auto expected = linesOf(path("cli.csv"));
    PacketModel* m = pane_->model();
    // The CLI file has one header line, hence the +1; row r of the model is line r+1 of the file.
    ASSERT_EQ(static_cast<std::size_t>(m->rowCount()) + 1, expected.size());
    EXPECT_GT(m->rowCount(), 500);
    EXPECT_EQ(pane_->statusText(), QStringLiteral("%1 frames").arg(m->rowCount()));
    // Maps the CLI's decoder field to the label the pane puts in its Line column.
    const std::map<std::string, std::string> lineOf = {
        {"I2C", "I2C Data"}, {"UART A2", "TXD Data"}, {"SPI MOSI", "MOSI Out"}, {"SPI MISO", "MISO In"}};
    for (int r = 0; r < m->rowCount(); ++r) {
        auto f = fieldsOf(expected[static_cast<std::size_t>(r) + 1]);
        ASSERT_EQ(f.size(), 6u) << expected[static_cast<std::size_t>(r) + 1];
        ASSERT_EQ(cell(r, nx::decoders::kSampleColumn), f[0]) << r;
        ASSERT_EQ(cell(r, nx::decoders::kLineColumn), lineOf.at(f[2])) << r;
        ASSERT_EQ(cell(r, nx::decoders::kKindColumn), f[3]) << r;
        // The CLI writes values with a 0x prefix and the pane's default format writes them without
        // one, so 0x is prefixed to the cell; frames with no value compare as empty on both sides.
        ASSERT_EQ(f[4].empty() ? "" : "0x" + cell(r, nx::decoders::kValueColumn), f[4]) << r;
        ASSERT_EQ(cell(r, nx::decoders::kFlagsColumn), f[5]) << r;
    }

    // Decimal for every line, chosen with the keys.
    QComboBox* format = pane_->formatBox();
    format->setFocus();
    // The two Down presses rely on the box starting at the entry just before Hex.
    QTest::keyClick(format, Qt::Key_Down); // Hex
    QTest::keyClick(format, Qt::Key_Down); // Decimal
    ASSERT_EQ(format->currentText(), QStringLiteral("Decimal"));
    for (int r = 0; r < m->rowCount(); ++r) {
        const auto f = fieldsOf(expected[static_cast<std::size_t>(r) + 1]);
        if (!f[4].empty()) {
            // stoul with base 16 accepts the 0x prefix, so a CLI value of 0x3C becomes 60 and the
            // cell must read "60".
            ASSERT_EQ(cell(r, nx::decoders::kValueColumn), std::to_string(std::stoul(f[4], nullptr, 16))) << r;
        }
    }
}

TEST_F(PacketPaneTest, ClickingARowCentresTheViewOnTheFrame)
{
    QTableView* table = pane_->table();
    PacketModel* m = pane_->model();
    for (int row : {3, 40}) {
        // scrollTo first, since visualRect of a row outside the viewport cannot be clicked.
        table->scrollTo(m->index(row, 0));
        const QRect cellRect = table->visualRect(m->index(row, nx::decoders::kLineColumn));
        // Guards against a click landing outside the viewport, which would select nothing.
        ASSERT_TRUE(table->viewport()->rect().contains(cellRect.center()));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        const std::uint32_t sample = m->sampleAt(row);
        EXPECT_TRUE(waitUntil([&] { return doc_->document().centreSample() == sample; }))
            << "row " << row << " at " << sample << ", centre " << doc_->document().centreSample();
    }
    // The keys move through the rows and the view follows.
    const std::uint32_t next = m->sampleAt(41);
    // The current row is 40 after the second click, so Down moves to 41 and the view must centre
    // on that frame's sample.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return doc_->document().centreSample() == next; }));
}

TEST_F(PacketPaneTest, SearchNarrowsTheRowsAndTheExportWritesThem)
{
    PacketModel* m = pane_->model();
    const int all = m->rowCount();
    // The query is lowercase while the flags read "NACK", so this also checks that the search
    // ignores case.
    QTest::keyClicks(pane_->searchBox(), QStringLiteral("nack"));
    // Filtering may finish after the typing, so the row count is polled.
    ASSERT_TRUE(waitUntil([&] { return m->rowCount() < all; }));
    ASSERT_GT(m->rowCount(), 0);
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_NE(cell(r, nx::decoders::kFlagsColumn).find("NACK"), std::string::npos) << r;
    // A narrowed table reports shown and total counts, while the unfiltered one reports only "N
    // frames".
    EXPECT_EQ(pane_->statusText(), QStringLiteral("%1 of %2 frames").arg(m->rowCount()).arg(all));

    // The dialog is answered with a name that has no extension; the wait below expects shown.csv,
    // so the export adds the suffix.
    answerFileDialog(QString::fromStdString(path("shown")));
    QTest::mouseClick(pane_->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(path("shown.csv")); }));
    const auto written = linesOf(path("shown.csv"));
    ASSERT_EQ(written.size(), static_cast<std::size_t>(m->rowCount()) + 1);
    // The header names seven columns, the same count the joined rows below must have.
    EXPECT_EQ(written[0], "Time,Sample,Decoder,Line,Kind,Value,Flags");
    for (int r = 0; r < m->rowCount(); ++r) {
        std::string shown;
        for (int c = 0; c < m->columnCount(); ++c)
            shown += (c == 0 ? "" : ",") + cell(r, c);
        EXPECT_EQ(written[static_cast<std::size_t>(r) + 1], shown);
    }

    // Clearing the search brings every row back.
    pane_->searchBox()->selectAll();
    QTest::keyClick(pane_->searchBox(), Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return m->rowCount() == all; }));
}

// A click and a shift-click select rows; Ctrl+C puts them on the clipboard
// as the table shows them, a tab between cells.
TEST_F(PacketPaneTest, CopyPutsTheSelectedRowsOnTheClipboard)
{
    QTableView* table = pane_->table();
    PacketModel* m = pane_->model();
    auto centreOf = [&](int row) { return table->visualRect(m->index(row, nx::decoders::kKindColumn)).center(); };
    // A plain click on row 2 then a shift-click on row 4 selects rows 2, 3 and 4.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centreOf(2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(4));
    // Cleared first so that text left by an earlier copy cannot pass the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QString expected;
    for (int r = 2; r <= 4; ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << QString::fromStdString(cell(r, c));
        // Each row, the last one too, ends with a newline.
        expected += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(PacketPaneTest, SwitchingDecodersOffEmptiesTheTable)
{
    for (auto kind : {nx::decoders::DecoderKind::I2c, nx::decoders::DecoderKind::Uart, nx::decoders::DecoderKind::Spi})
        nx::decoders::SwitchDecoder(doc_->document(), kind, false, doc_->switchHooks());
    EXPECT_TRUE(waitUntil([&] { return pane_->model()->frameCount() == 0; }));
    // With no decoder on, the status names where to turn one on, and the export button is disabled
    // because there are no rows.
    EXPECT_EQ(pane_->statusText(), QStringLiteral("No decoder is switched on (Analyzer > Plug-in Manager...)"));
    EXPECT_FALSE(pane_->exportButton()->isEnabled());
}

} // namespace

namespace {

// A decoder of the framework switched on in the document joins the pane:
// its rows carry its name, and a click centres the view on one.
TEST_F(PacketPaneTest, FrameworkDecoderRowsJoinThePane)
{
    PacketModel* m = pane_->model();
    const std::size_t before = m->frameCount();
    // One entry replaces the protocol list: a spec string whose name=Counter becomes the Decoder
    // column, a colour value and an enabled flag.
    doc_->document().decoderSettings().protocols = {{"parallel:clk=A9,data=B0+B1,name=Counter", 0x0000FF00, true}};
    ASSERT_TRUE(waitUntil([&] { return m->frameCount() > before; }, 15000)) << pane_->statusText().toStdString();
    int row = -1;
    // Takes the first Counter row and tries to step five rows past it, so the click is not on the
    // very first frame; when that runs off the end it keeps r.
    for (int r = 0; r < m->rowCount() && row < 0; ++r)
        if (cell(r, nx::decoders::kDecoderColumn) == "Counter")
            row = r + 5 < m->rowCount() ? r + 5 : r;
    ASSERT_GE(row, 0);
    // Row r+5 may belong to another decoder; walking back always stops, at r at the latest, since
    // r is a Counter row.
    while (cell(row, nx::decoders::kDecoderColumn) != "Counter")
        --row;
    EXPECT_EQ(cell(row, nx::decoders::kKindColumn), "data");
    // No foreground colour on the Flags cell means the row is not marked as a faulty frame.
    EXPECT_FALSE(m->index(row, nx::decoders::kFlagsColumn).data(Qt::ForegroundRole).isValid()); // no fault: not red
    QTableView* table = pane_->table();
    table->scrollTo(m->index(row, 0));
    const QRect cellRect = table->visualRect(m->index(row, nx::decoders::kLineColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    const std::uint32_t sample = m->sampleAt(row);
    EXPECT_TRUE(waitUntil([&] { return doc_->document().centreSample() == sample; }));
}

} // namespace
