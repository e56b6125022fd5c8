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
#include <nx/history/CaptureHistory.h>
#include <nx/history/HistoryPane.h>
#include <nx/sim/simulated_backend.h>

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QTableWidget>
#include <QTest>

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

} // namespace
