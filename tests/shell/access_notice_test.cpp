// The driver layer's word on an instrument it cannot open reaches the main
// frame's status bar, and leaves it once the problem is gone.
#include "access_notice.h"
#include "main_frame.h"

#include <nx/driver.h>

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class ProblemBackend final : public nx::driver::Backend {
public:
    std::unique_ptr<nx::driver::Device> open(std::string_view) override { return nullptr; }
    std::string accessProblem() const override
    {
        std::lock_guard lock(mutex_);
        return problem_;
    }
    void setProblem(std::string text)
    {
        std::lock_guard lock(mutex_);
        problem_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    std::string problem_;
};

TEST(AccessNotice, StatusBarShowsTheAccessProblemUntilItIsGone)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    auto owned = std::make_unique<ProblemBackend>();
    ProblemBackend* backend = owned.get();
    auto previous = nx::driver::setBackend(std::move(owned));
    const QString text = QStringLiteral("No permission to open the instrument 04b4:8613 on USB bus 1, port 2");
    backend->setProblem(text.toStdString());
    {
        CMainFrame frame(0);
        auto* notice = new nx::shell::AccessNotice(frame.statusBar());
        frame.show();
        EXPECT_EQ(notice->text(), text);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(frame.connectionText(), QStringLiteral("Searching device..."));

        // The instrument opens once the rule is in place: the notice goes.
        backend->setProblem({});
        QElapsedTimer clock;
        clock.start();
        while (notice->isVisible() && clock.elapsed() < 5000)
            QTest::qWait(50);
        EXPECT_FALSE(notice->isVisible());
        EXPECT_TRUE(notice->text().isEmpty());
    }
    nx::driver::setBackend(std::move(previous));
}

} // namespace
