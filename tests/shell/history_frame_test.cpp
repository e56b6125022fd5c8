// Analyzer > Capture History in the running program, against the simulated
// instrument capturing again and again: the pane lists the captures kept,
// a click on an older one shows it while capturing goes on, and "Follow
// newest" shows new captures again.
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/history/AutoSaveDialog.h>
#include <nx/history/AutoSaver.h>
#include <nx/history/CaptureHistory.h>
#include <nx/history/SeriesNames.h>
#include <nx/history/HistoryPane.h>
#include <nx/sim/simulated_backend.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QCheckBox>
#include <QDockWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace nx::shell;
using nx::testing::waitUntil;

namespace {

class HistoryFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1200, 800);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
    }
    const std::uint32_t* shownWords() { return doc_->document().lockDisplayData().shownCapture().samples.get(); }
    const std::uint32_t* entryWords(std::uint64_t serial)
    {
        const auto c = doc_->history().capture(serial);
        return c ? c->samples.get() : nullptr;
    }

    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
};

TEST_F(HistoryFrameTest, AClickShowsAnOlderCaptureWhileCapturingGoesOnAndFollowReturnsToLive)
{
    QAction* show = frame_->action(nx::cmd::ShowHistory);
    ASSERT_NE(show, nullptr);
    show->trigger();
    ASSERT_TRUE(frame_->historyPane()->isVisible());
    EXPECT_TRUE(show->isChecked());

    auto* pane = qobject_cast<nx::history::HistoryPane*>(frame_->historyPane()->widget());
    ASSERT_NE(pane, nullptr);
    auto* table = pane->findChild<QTableWidget*>(QStringLiteral("historyTable"));
    auto* follow = pane->findChild<QCheckBox*>(QStringLiteral("followNewest"));
    ASSERT_TRUE(table && follow);
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() >= 3; }));
    EXPECT_TRUE(follow->isChecked());

    // The oldest listed, clicked: the view shows it.
    const int last = table->rowCount() - 1;
    const std::uint64_t oldest = doc_->history().entries().front().serial;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(last, 0)).center());
    EXPECT_FALSE(follow->isChecked());
    EXPECT_FALSE(doc_->document().followNewest());
    ASSERT_TRUE(waitUntil([&] { return shownWords() != nullptr && shownWords() == entryWords(oldest); }));

    // Captures go on into the history; the view stays on the chosen one.
    const std::uint64_t newest = doc_->history().newestSerial();
    ASSERT_TRUE(waitUntil([&] { return doc_->history().newestSerial() >= newest + 2; }));
    EXPECT_EQ(shownWords(), entryWords(oldest));

    // Follow newest: live again.
    QTest::mouseClick(follow, Qt::LeftButton, {}, QPoint(5, follow->height() / 2));
    EXPECT_TRUE(doc_->document().followNewest());
    ASSERT_TRUE(waitUntil([&] {
        const auto* words = shownWords();
        return words != nullptr && words != entryWords(oldest) &&
               words == entryWords(doc_->history().newestSerial());
    }));
}

// Setup > Auto Save..., filled in with real clicks and typing while the
// dialog runs: the folder, "on" (or off) and the history's budget in MiB
// when one is given.
void fillAutoSave(const QString& folder, bool turnOn = true, const QString& budgetMiB = {})
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder, turnOn, budgetMiB] {
        nx::history::AutoSaveDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<nx::history::AutoSaveDialog*>(w); d && d->isVisible())
                dialog = d;
        if (dialog == nullptr)
            return; // not open yet
        timer->stop();
        timer->deleteLater();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("folder"));
        auto* on = dialog->findChild<QCheckBox*>(QStringLiteral("enabled"));
        edit->selectAll();
        QTest::keyClicks(edit, folder);
        if (on->isChecked() != turnOn)
            QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(5, on->height() / 2));
        if (!budgetMiB.isEmpty()) {
            auto* budget = dialog->findChild<QSpinBox*>(QStringLiteral("historyBudget"));
            budget->selectAll();
            QTest::keyClicks(budget, budgetMiB);
        }
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject(); // never left open
    });
    timer->start(20);
}

// Answers every message box as it opens, keeping its text.
QTimer* answerMessageBoxes(QStringList& texts)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&texts] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts << box->text();
                box->accept();
            }
    });
    timer->start(20);
    return timer;
}

TEST_F(HistoryFrameTest, AutoSaveWritesEachNewCaptureAndStopsWithAMessageWhenItCannotWrite)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nx_autosave_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(waitUntil([&] { return doc_->history().size() >= 1; }));

    fillAutoSave(QString::fromStdString((dir / "runs").string()));
    frame_->action(nx::cmd::AutoSave)->trigger();
    ASSERT_TRUE(doc_->autoSaver().settings().enabled);
    QStringList messages;
    std::unique_ptr<QTimer> answering(answerMessageBoxes(messages));
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty() || nx::history::seriesFiles(dir / "runs").size() >= 3; }));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(doc_->autoSaver().stopped());

    // A folder that cannot be made: auto-saving stops and says so; the
    // captures stay in the history.
    { std::ofstream(dir / "plain") << "a file"; }
    fillAutoSave(QString::fromStdString((dir / "plain" / "runs").string()));
    frame_->action(nx::cmd::AutoSave)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Auto Save stopped"))) << messages.front().toStdString();
    EXPECT_TRUE(doc_->autoSaver().stopped());
    EXPECT_GE(doc_->history().size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST_F(HistoryFrameTest, AutoSaveAndTheHistoryBudgetAreKeptForTheNextStart)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nx_autosave_kept_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const QString runs = QString::fromStdString((dir / "runs").string());
    const auto restart = [this] {
        frame_.reset();
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1200, 800);
        frame_->show();
        doc_ = frame_->newDocument();
    };

    fillAutoSave(runs, true, QStringLiteral("300"));
    frame_->action(nx::cmd::AutoSave)->trigger();
    ASSERT_TRUE(doc_->autoSaver().settings().enabled);
    EXPECT_EQ(doc_->history().budget(), std::uint64_t{300} << 20);

    // The next start: on, into the same folder, within the same budget; new
    // captures go on being written there.
    restart();
    ASSERT_NE(doc_, nullptr);
    EXPECT_TRUE(doc_->autoSaver().settings().enabled);
    EXPECT_EQ(doc_->autoSaver().settings().folder, dir / "runs");
    EXPECT_EQ(doc_->history().budget(), std::uint64_t{300} << 20);
    EXPECT_TRUE(waitUntil([&] { return !nx::history::seriesFiles(dir / "runs").empty(); }));

    // Turned off, it starts off the next time and keeps its folder.
    fillAutoSave(runs, false);
    frame_->action(nx::cmd::AutoSave)->trigger();
    restart();
    ASSERT_NE(doc_, nullptr);
    EXPECT_FALSE(doc_->autoSaver().settings().enabled);
    EXPECT_EQ(doc_->autoSaver().settings().folder, dir / "runs");
    std::filesystem::remove_all(dir);
}

} // namespace
