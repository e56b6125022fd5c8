// Analyzer > Stop When... with the capture history and Setup > Auto Save...
// "only matching" in the running program, against the simulated instrument
// capturing again and again: every capture of the watch gets its answer in
// the history, Auto Save writes none of those that did not match, and the one
// that matched stops the run and is the one file written.
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/filter/StopWhenDialog.h>
#include <nx/history/AutoSaveDialog.h>
#include <nx/history/AutoSaver.h>
#include <nx/history/CaptureHistory.h>
#include <nx/history/SeriesNames.h>
#include <nx/sim/simulated_backend.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <unistd.h>

using namespace nx::shell;
using nx::testing::waitUntil;

namespace {

template <typename Dialog>
Dialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Answers the next dialog of type Dialog with `fill` once it shows.
template <typename Dialog, typename Fill>
void answerDialog(Fill fill)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        Dialog* dialog = openDialog<Dialog>();
        if (dialog == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        fill(dialog);
        if (dialog->isVisible())
            dialog->reject(); // never left open
    });
    timer->start(20);
}

void armStopWhen(CMainFrame& frame, const QString& expression)
{
    answerDialog<nx::filter::StopWhenDialog>([expression](nx::filter::StopWhenDialog* dialog) {
        dialog->expressionEdit()->selectAll();
        QTest::keyClicks(dialog->expressionEdit(), expression);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible()) << dialog->errorLabel()->text().toStdString();
    });
    frame.action(nx::cmd::StopWhen)->trigger();
}

class StopWhenAutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1200, 800);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        dir_ = std::filesystem::temp_directory_path() / ("nx_stop_autosave_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    std::filesystem::path dir_;
};

TEST_F(StopWhenAutoSaveTest, EveryCaptureIsAnsweredAndOnlyTheMatchingOneIsSaved)
{
    ASSERT_TRUE(waitUntil([&] { return doc_->history().size() >= 1; }));
    const QString folder = QString::fromStdString(dir_.string());
    answerDialog<nx::history::AutoSaveDialog>([folder](nx::history::AutoSaveDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("folder"));
        auto* on = dialog->findChild<QCheckBox*>(QStringLiteral("enabled"));
        auto* matching = dialog->findChild<QRadioButton*>(QStringLiteral("matching"));
        edit->selectAll();
        QTest::keyClicks(edit, folder);
        if (!on->isChecked())
            QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(5, on->height() / 2));
        QTest::mouseClick(matching, Qt::LeftButton, {}, QPoint(5, matching->height() / 2));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    frame_->action(nx::cmd::AutoSave)->trigger();
    ASSERT_TRUE(doc_->autoSaver().settings().enabled);
    ASSERT_TRUE(doc_->autoSaver().settings().onlyMatching);

    // B0 counts microseconds: no high pulse of it is a second wide.
    const std::uint64_t before = doc_->history().newestSerial();
    armStopWhen(*frame_, QStringLiteral("pulse(B0, high) > 1s"));
    ASSERT_FALSE(doc_->stopWhenExpression().isEmpty());
    auto answered = [&](bool want) {
        std::size_t n = 0;
        for (const auto& e : doc_->history().entries())
            if (e.serial > before + 1 && e.matched == want) // the first may have come before the watch
                ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return answered(false) >= 3; }));
    // Each capture after the first of the watch is answered, none left out.
    const auto entries = doc_->history().entries();
    for (std::size_t k = 0; k + 1 < entries.size(); ++k)
        if (entries[k].serial > before + 1)
            EXPECT_EQ(entries[k].matched, std::optional<bool>(false)) << "entry " << entries[k].serial;
    EXPECT_TRUE(nx::history::seriesFiles(dir_).empty());

    // Any high pulse of the 125 kHz clock on A10: the next capture matches,
    // the run stops, and that capture alone is written.
    armStopWhen(*frame_, QStringLiteral("pulse(A10, high) > 1ns"));
    EXPECT_EQ(doc_->stopWhenExpression().toStdString(), "pulse(A10, high) > 1ns");
    ASSERT_TRUE(waitUntil([&] { return !doc_->stopWhenMessage().isEmpty(); }));
    EXPECT_TRUE(doc_->stopWhenMessage().startsWith(QStringLiteral("Stopped after 1 capture")))
        << doc_->stopWhenMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return nx::history::seriesFiles(dir_).size() == 1; }));
    EXPECT_EQ(answered(true), 1u);
    QTest::qWait(300); // later ticks write nothing more
    EXPECT_EQ(nx::history::seriesFiles(dir_).size(), 1u);
    EXPECT_FALSE(doc_->autoSaver().stopped());
}

} // namespace
