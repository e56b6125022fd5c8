// View > Statistics in the running program, chosen from the menu with the
// mouse: the pane shows the figures nxcli stats gives for the same capture
// file between the marks, follows a mark dragged in the view and a channel
// chosen in its list.
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/sim/simulated_backend.h>
#include <nx/stats/CStatsPane.h>
#include <nx/view/CNXView.h>

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace nx::shell;
using nx::stats::CStatsPane;
using nx::testing::waitUntil;

namespace {

// Standard output of nxcli with `args`.
std::string nxcli(const std::string& args)
{
    std::string out;
    FILE* p = ::popen((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args).c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// The number after "KEY": in the JSON text (the first one).
long long jsonCount(const std::string& json, const std::string& key)
{
    const auto at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stoll(json.substr(at + key.size() + 3));
}

class StatsPaneShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("nx_stats_pane_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "capture.nxc").string();
        nxcli("--demo capture --out '" + file_ + "' 2>/dev/null");
        ASSERT_TRUE(std::filesystem::exists(file_));

        nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1200, 800);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
        doc_->openCaptureFrom(QString::fromStdString(file_));
        ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        ASSERT_TRUE(opened.front().front().toBool());
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::string file_;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
};

TEST_F(StatsPaneShellTest, ChosenFromTheViewMenuItFollowsMarksAndChannel)
{
    // View > Statistics with the mouse.
    QMenuBar* bar = frame_->menuBar();
    QAction* viewTitle = bar->actions().at(1);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(viewTitle).center());
    QMenu* viewMenu = viewTitle->menu();
    ASSERT_TRUE(waitUntil([&] { return viewMenu->isVisible(); }));
    QAction* item = frame_->action(nx::cmd::ShowStatistics);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Statistics"));
    QTest::mouseClick(viewMenu, Qt::LeftButton, Qt::NoModifier, viewMenu->actionGeometry(item).center());
    ASSERT_TRUE(waitUntil([&] { return frame_->statsPane()->isVisible(); }));
    EXPECT_TRUE(item->isChecked());
    auto* pane = qobject_cast<CStatsPane*>(frame_->statsPane()->widget());
    ASSERT_NE(pane, nullptr);

    // A new window's marks: M1 at 904, M2 at 1144; the pane starts on A0.
    ASSERT_TRUE(waitUntil([&] { return pane->rangeLabel()->text() == QStringLiteral("Samples 904 - 1144"); }))
        << pane->rangeLabel()->text().toStdString();
    std::string cli = nxcli("stats --in '" + file_ + "' --channel A0 --from 904 --to 1144");
    ASSERT_GT(jsonCount(cli, "edges"), 0) << cli; // A0 carries a clock: the comparison means something
    EXPECT_EQ(static_cast<long long>(pane->stats().edges), jsonCount(cli, "edges")) << cli;
    EXPECT_EQ(static_cast<long long>(pane->stats().high.count), jsonCount(cli, "count")) << cli;

    // Drag M2 (1 pixel a sample around the centre) 100 samples right.
    CNXView* view = doc_->view();
    const int m2 = nx::view::sampleToX(
        nx::view::Horizontal{doc_->document().centreSample(), doc_->document().zoom(),
                             nx::view::centreX(nx::view::Rect{0, 0, view->viewport()->width(), view->viewport()->height()})},
        1144);
    const int y = view->viewport()->height() / 2;
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(m2, y));
    QTest::mouseMove(view->viewport(), QPoint(m2 + 50, y));
    QTest::mouseMove(view->viewport(), QPoint(m2 + 100, y));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(m2 + 100, y));
    const std::int32_t moved = view->measure().marks()[1].position;
    ASSERT_GT(moved, 1144);
    const QString range = QStringLiteral("Samples 904 - %1").arg(moved);
    ASSERT_TRUE(waitUntil([&] { return pane->rangeLabel()->text() == range; })) << pane->rangeLabel()->text().toStdString();

    // Another channel from the pane's list, with the keyboard: A0 -> A1.
    pane->channelList()->setFocus();
    QTest::keyClick(pane->channelList(), Qt::Key_Down);
    EXPECT_EQ(pane->channel(), 2);
    cli = nxcli("stats --in '" + file_ + "' --channel A1 --from 904 --to " + std::to_string(moved));
    EXPECT_EQ(static_cast<long long>(pane->stats().edges), jsonCount(cli, "edges")) << cli;
    // The next refresh keeps the channel chosen in the list.
    QTest::qWait(700);
    EXPECT_EQ(pane->channel(), 2);
}

} // namespace
