// Help > Content (F1): the user guide the build writes beside the program
// opens in the desktop's browser.
#include "main_frame.h"
#include "ui_helpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

// Without a guide beside the program, F1 says so and opens nothing. The
// program folder is the executable's: this test runs a copy of itself from a
// folder that holds no guide.
TEST(HelpContent, F1WithoutAGuideSaysItIsMissing)
{
    if (qEnvironmentVariableIsSet("NX_HELP_TEST_COPY")) {
        BrowserStandIn browser;
        CMainFrame frame(0);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QString text;
        nx::testing::answerMessageBox(&text);
        QTest::keyClick(&frame, Qt::Key_F1);
        ASSERT_TRUE(nx::testing::waitUntil([&] { return !text.isEmpty(); }, 3000));
        EXPECT_EQ(text, QStringLiteral("The user guide is not installed: %1/help/index.html is missing.")
                            .arg(QCoreApplication::applicationDirPath()));
        EXPECT_TRUE(browser.opened.empty());
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("shell_help_tests"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NX_HELP_TEST_COPY"), QStringLiteral("1"));
    // The libraries stay beside the original.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QCoreApplication::applicationDirPath());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {QStringLiteral("--gtest_filter=HelpContent.F1WithoutAGuideSaysItIsMissing")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

#include "help_test.moc"
