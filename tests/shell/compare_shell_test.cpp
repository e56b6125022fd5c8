// File > Compare With... on a live document: the shown capture against a
// capture file with a few samples changed, through the menu, the dialog's
// fields and a click on the list that centres the view.
#include "background_job.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/compare/CompareDialog.h>
#include <nx/driver.h>
#include <nx/files/CaptureFile.h>
#include <nx/history/CaptureHistory.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>
#include <nx/view/rows.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace nx::shell;
using nx::testing::waitUntil;

namespace {

class CompareShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_ = nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1000, 700);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return doc_->document().lockDisplayData().shownCapture().hasSamples(); }));
        dir_ = std::filesystem::temp_directory_path() / ("nx_shell_compare_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        if (doc_->document().runState() != 0) {
            frame_->controlWindow()->runButton()->click();
            ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
        }
        QTest::qWait(300); // a capture already fetched is still shown
        shown_ = doc_->document().lockDisplayData().shownCapture();
        ASSERT_TRUE(shown_.hasSamples());
        ASSERT_GT(shown_.sampleCount, 1500u);
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }
    // The shown capture written with channel `channel` flipped on samples [first, end).
    QString writeChanged(const char* name, int channel, std::uint32_t first, std::uint32_t end)
    {
        std::shared_ptr<std::uint32_t[]> words(new std::uint32_t[shown_.sampleCount]);
        std::copy(shown_.samples.get(), shown_.samples.get() + shown_.sampleCount, words.get());
        for (std::uint32_t s = first; s < end; ++s)
            words[s] ^= 1u << channel;
        CaptureRecord changed = shown_;
        changed.samples = words;
        const std::filesystem::path p = dir_ / name;
        std::string error;
        EXPECT_TRUE(nx::files::writeCaptureFile(p, {&changed}, &error)) << error;
        return QString::fromStdString(p.string());
    }
    // Clicks Compare and waits for the compare to end.
    void compareNow(nx::compare::CompareDialog* dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("compareRun")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !doc_->runningCaptureJob() || !doc_->runningCaptureJob()->running(); }));
        ASSERT_TRUE(waitUntil([&] { return dialog->message() != QStringLiteral("Comparing..."); }));
    }
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // The first row of the view that shows one channel alone.
    nx::view::RowSlot firstChannelRow(int* channel)
    {
        const nx::view::Rect wave = doc_->view()->areas().wave;
        const auto data = doc_->document().lockDisplayData();
        const std::vector<BusRecord>& records = data.displayedBuses().records();
        for (const nx::view::RowSlot& row : nx::view::layoutRows(records, doc_->document().firstVisibleRow,
                                                                 wave.top, wave.bottom)) {
            const BusRecord& r = records[static_cast<std::size_t>(row.record)];
            if (row.kind == nx::view::RowKind::Member ||
                (row.kind == nx::view::RowKind::Signal && nx::view::membersOf(r) == 1)) {
                *channel = r.members[row.member].channel;
                return row;
            }
        }
        ADD_FAILURE() << "no row shows a channel alone";
        return {};
    }
    // Chooses Compare With... from its menu with the mouse.
    void chooseCompareWith()
    {
        QAction* compare = frame_->action(nx::cmd::CompareWith);
        ASSERT_NE(compare, nullptr);
        for (QAction* top : frame_->menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (menu == nullptr || !menu->actions().contains(compare))
                continue;
            QTest::mouseClick(frame_->menuBar(), Qt::LeftButton, {}, frame_->menuBar()->actionGeometry(top).center());
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(compare).center());
            return;
        }
        FAIL() << "Compare With... is in no menu of the menu bar";
    }
    // Opens Compare With..., compares with `path` and clicks the list's first row.
    nx::compare::CompareDialog* compareAndCentre(const QString& path)
    {
        chooseCompareWith();
        EXPECT_TRUE(waitUntil([&] { return doc_->compareDialog() != nullptr && doc_->compareDialog()->isVisible(); }));
        nx::compare::CompareDialog* dialog = doc_->compareDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return nullptr;
        typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("comparePath")), path);
        compareNow(dialog);
        QTableWidget* t = dialog->table();
        EXPECT_GE(t->rowCount(), 1) << dialog->message().toStdString();
        if (t->rowCount() >= 1)
            QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualRect(t->model()->index(0, 0)).center());
        return dialog;
    }
    QImage viewImage() { return doc_->view()->viewport()->grab().toImage(); }

    nx::sim::SimulatedBackend* sim_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    std::filesystem::path dir_;
    CaptureRecord shown_;
};

} // namespace

TEST_F(CompareShellTest, ListsTheDifferingChannelsAndAClickCentresTheView)
{
    const QString other = writeChanged("other.nxc", 5, 1200, 1207);
    QAction* compare = frame_->action(nx::cmd::CompareWith);
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(compare->isEnabled());
    compare->trigger();
    nx::compare::CompareDialog* dialog = doc_->compareDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));

    auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("comparePath"));
    auto* run = dialog->findChild<QPushButton*>(QStringLiteral("compareRun"));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(run, nullptr);

    // A file that is not there: said in the dialog, nothing listed.
    typeInto(path, QString::fromStdString((dir_ / "gone.nxc").string()));
    compareNow(dialog);
    EXPECT_TRUE(dialog->message().contains(QStringLiteral("gone.nxc"))) << dialog->message().toStdString();
    EXPECT_EQ(dialog->table()->rowCount(), 0);

    // The same capture agrees with itself.
    typeInto(path, writeChanged("same.nxc", 0, 0, 0));
    compareNow(dialog);
    EXPECT_EQ(dialog->table()->rowCount(), 0);
    EXPECT_TRUE(dialog->message().startsWith(QStringLiteral("The captures agree"))) << dialog->message().toStdString();

    // Channel 5 (B2) differs on seven samples from 1200.
    typeInto(path, other);
    compareNow(dialog);
    QTableWidget* t = dialog->table();
    ASSERT_EQ(t->rowCount(), 1) << dialog->message().toStdString();
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("B2"));
    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("7"));
    EXPECT_EQ(t->item(0, 2)->text(), QStringLiteral("1200"));

    const QPoint cell = t->visualRect(t->model()->index(0, 0)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(waitUntil([&] { return doc_->document().centreSample() == 1200u; }))
        << doc_->document().centreSample();

    // An offset that is not a whole number is said and compares nothing.
    auto* align = dialog->findChild<QComboBox*>(QStringLiteral("compareAlign"));
    auto* offset = dialog->findChild<QLineEdit*>(QStringLiteral("compareOffset"));
    align->setFocus();
    QTest::keyClick(align, Qt::Key_End);
    ASSERT_TRUE(offset->isEnabled());
    typeInto(offset, QStringLiteral("one"));
    compareNow(dialog);
    EXPECT_EQ(dialog->message(), QStringLiteral("The offset must be a whole number of samples."));
    EXPECT_EQ(t->rowCount(), 0);
}

// A capture kept in memory is compared as a file is, and lists what a
// direct compare of the two finds.
TEST_F(CompareShellTest, AKeptCaptureIsComparedLikeAFile)
{
    const std::vector<nx::history::EntryInfo> entries = doc_->history().entries();
    ASSERT_FALSE(entries.empty());
    const std::uint64_t serial = entries.front().serial; // the oldest kept
    const std::optional<CaptureRecord> kept = doc_->history().capture(serial);
    ASSERT_TRUE(kept && kept->hasSamples());

    frame_->action(nx::cmd::CompareWith)->trigger();
    nx::compare::CompareDialog* dialog = doc_->compareDialog();
    ASSERT_NE(dialog, nullptr);
    auto* source = dialog->findChild<QComboBox*>(QStringLiteral("compareSource"));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->count(), static_cast<int>(entries.size()) + 1); // the file, then newest first
    source->setFocus();
    QTest::keyClick(source, Qt::Key_End);
    ASSERT_EQ(dialog->historySerial(), serial);
    compareNow(dialog);

    nx::compare::Settings settings; // on the trigger, no tolerance
    const nx::compare::Result expected = nx::compare::compareCaptures(
        {shown_.samples.get(), shown_.sampleCount, shown_.triggerSample},
        {kept->samples.get(), kept->sampleCount, kept->triggerSample}, settings);
    QTableWidget* t = dialog->table();
    ASSERT_EQ(t->rowCount(), static_cast<int>(expected.channels.size())) << dialog->message().toStdString();
    for (int r = 0; r < t->rowCount(); ++r) {
        const auto& d = expected.channels[static_cast<std::size_t>(r)];
        EXPECT_EQ(t->item(r, 0)->text(), nx::compare::CompareDialog::channelLabel(d.channel));
        EXPECT_EQ(t->item(r, 1)->text(), QString::number(d.differing));
        EXPECT_EQ(t->item(r, 2)->text(), QString::number(d.firstDifference));
    }
}

// With a decoder switched on, the frames decoded in only one of the two are
// listed after the channels, both where the changed samples lie.
TEST_F(CompareShellTest, FramesDecodedInOnlyOneCaptureAreListed)
{
    // A clock on A9 (channel 18) every 8 samples and a data pattern on B0 (channel 1).
    constexpr std::uint32_t kCount = 4096;
    std::shared_ptr<std::uint32_t[]> words(new std::uint32_t[kCount]);
    for (std::uint32_t s = 0; s < kCount; ++s)
        words[s] = (((s / 4) & 1u) << 18) | (((s / 8) % 3 == 0 ? 1u : 0u) << 1);
    CaptureRecord a;
    a.valid = 1;
    a.samples = words;
    a.sampleCount = kCount;
    a.triggerSample = 100;
    ASSERT_TRUE(nx::files::writeCaptureFile(dir_ / "a.nxc", {&a}));
    shown_ = a;
    const QString other = writeChanged("b.nxc", 1, 2000, 2008); // one data bit of one clock period

    QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
    doc_->openCaptureFrom(QString::fromStdString((dir_ / "a.nxc").string()));
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    ASSERT_TRUE(opened[0][0].toBool());
    ASSERT_TRUE(waitUntil([&] {
        const CaptureRecord c = doc_->document().lockDisplayData().shownCapture();
        return c.hasSamples() && c.sampleCount == kCount && c.samples[2000] == words[2000];
    }));
    doc_->document().decoderSettings().protocols = {{"parallel:clk=A9,data=B0,name=Bits", 0x0000FF00, true}};

    frame_->action(nx::cmd::CompareWith)->trigger();
    nx::compare::CompareDialog* dialog = doc_->compareDialog();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("comparePath")), other);
    compareNow(dialog);
    QTableWidget* t = dialog->table();
    ASSERT_EQ(t->rowCount(), 3) << dialog->message().toStdString();
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("B0"));
    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("8"));
    EXPECT_EQ(t->item(0, 2)->text(), QStringLiteral("2000"));
    QStringList kinds;
    for (int r = 1; r < 3; ++r) {
        kinds << t->item(r, 0)->text().section(QLatin1Char(':'), 0, 0);
        const int at = t->item(r, 2)->text().toInt();
        EXPECT_GE(at, 1992) << t->item(r, 0)->text().toStdString();
        EXPECT_LT(at, 2016) << t->item(r, 0)->text().toStdString();
    }
    kinds.sort();
    EXPECT_EQ(kinds, QStringList({QStringLiteral("Only here"), QStringLiteral("Only there")}));

    // A click on a frame row centres the view on it.
    const int at = t->item(2, 2)->text().toInt();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualRect(t->model()->index(2, 0)).center());
    EXPECT_TRUE(waitUntil([&] { return doc_->document().centreSample() == static_cast<std::uint32_t>(at); }));
}

// The view marks the differing channel while the compare is open: a band
// along the bottom of its row across the view and a fill over the changed
// samples; Escape closes the dialog and the view is as it was without them.
TEST_F(CompareShellTest, TheViewMarksTheDifferencesUntilTheDialogCloses)
{
    int channel = -1;
    const nx::view::RowSlot row = firstChannelRow(&channel);
    ASSERT_GE(channel, 0);
    const QString other = writeChanged("marked.nxc", channel, 1200, 1207);
    nx::compare::CompareDialog* dialog = compareAndCentre(other);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc_->document().centreSample() == 1200u; }));
    ASSERT_NE(doc_->view()->differenceMarks(), nullptr);
    doc_->view()->setFocus(); // no focus frame or cursor changes the view between the two images
    // Only the trace is drawn over the marks then, and it leaves each row's top line free.
    doc_->view()->options().showGrid = false;
    doc_->view()->options().showTrigger = false;
    doc_->view()->options().showMarks = false;
    QTest::qWait(100);
    const QImage marked = viewImage();

    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(doc_->view()->differenceMarks(), nullptr);
    QTest::qWait(100);
    const QImage plain = viewImage();
    ASSERT_EQ(marked.size(), plain.size());

    const nx::view::Rect wave = doc_->view()->areas().wave;
    const nx::view::Horizontal h{1200, doc_->document().zoom(), nx::view::centreX(wave)};
    const qreal ratio = marked.devicePixelRatio();
    auto same = [&](int x, int y) {
        return marked.pixel(QPoint(x, y) * ratio) == plain.pixel(QPoint(x, y) * ratio);
    };
    // Above its band, the row is filled over the changed samples' columns and
    // nowhere else (the trace is drawn over the fill, so a column counts when
    // any of its pixels changed).
    const int from = nx::view::sampleToX(h, 1200);
    const int to = nx::view::sampleToX(h, 1207);
    ASSERT_LT(from, to);
    for (int x = wave.left; x < wave.right; ++x) {
        bool changed = false;
        for (int y = row.top; y < row.top + row.height - 3; ++y)
            changed = changed || !same(x, y);
        EXPECT_EQ(changed, x >= from && x < to) << "column " << x << ", changed samples at " << from << ".." << to;
    }
    // The band runs along the bottom of the row, also far from the changes.
    EXPECT_FALSE(same(wave.left + 5, row.top + row.height - 1));
    EXPECT_FALSE(same(wave.right - 5, row.top + row.height - 1));
    // The rows of the other channels below it are not marked.
    for (int y = row.top + row.height; y < wave.bottom; ++y) {
        for (int x = wave.left; x < wave.right; x += 3)
            ASSERT_TRUE(same(x, y)) << x << "," << y;
    }
}

// A new capture shown takes the marks away.
TEST_F(CompareShellTest, ANewCaptureTakesTheMarksAway)
{
    int channel = -1;
    firstChannelRow(&channel);
    ASSERT_GE(channel, 0);
    nx::compare::CompareDialog* dialog = compareAndCentre(writeChanged("marked.nxc", channel, 1200, 1207));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(doc_->view()->differenceMarks(), nullptr);

    QTest::mouseClick(frame_->controlWindow()->runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return doc_->document().lockDisplayData().shownCapture().samples != shown_.samples;
    }));
    EXPECT_TRUE(waitUntil([&] { return doc_->view()->differenceMarks() == nullptr; }));
    EXPECT_TRUE(dialog->isVisible()); // the list stays for a look back
}

// A compare that ends after its dialog was closed leaves no marks behind:
// nothing would take them away.
TEST_F(CompareShellTest, ACompareEndingAfterItsDialogClosedLeavesNoMarks)
{
    int channel = -1;
    firstChannelRow(&channel);
    ASSERT_GE(channel, 0);
    const QString other = writeChanged("late.nxc", channel, 1200, 1207);
    chooseCompareWith();
    ASSERT_TRUE(waitUntil([&] { return doc_->compareDialog() != nullptr && doc_->compareDialog()->isVisible(); }));
    nx::compare::CompareDialog* dialog = doc_->compareDialog();
    typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("comparePath")), other);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("compareRun")), Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Escape); // before the compare's end reaches the window
    ASSERT_FALSE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !doc_->runningCaptureJob() || !doc_->runningCaptureJob()->running(); }));
    QTest::qWait(200);
    EXPECT_EQ(doc_->view()->differenceMarks(), nullptr);
}
