// Help > Content (F1): the user guide the build writes beside the program
// opens in the desktop's browser.
#include "main_frame.h"
#include "ui_helpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the place of the desktop's browser for file addresses.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

} // namespace

TEST(HelpContent, F1OpensTheUserGuideBesideTheProgram)
{
    BrowserStandIn browser;
    CMainFrame frame(0);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    QTest::keyClick(&frame, Qt::Key_F1);
    ASSERT_TRUE(nx::testing::waitUntil([&] { return !browser.opened.empty(); }, 3000));
    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrl& url = browser.opened.front();
    EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_EQ(url.toLocalFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html"));
    // The build wrote it, with the README as its start page.
    QFile guide(url.toLocalFile());
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QByteArray page = guide.readAll();
    EXPECT_TRUE(page.contains("<title>")) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("Set up on a fresh Debian 12 machine"));
    EXPECT_TRUE(page.contains("href=\"simulated-instrument.html\""));
}

#include "help_test.moc"
