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

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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
