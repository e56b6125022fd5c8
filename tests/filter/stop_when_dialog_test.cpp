// Analyzer > Stop When...'s dialog, driven by key presses and clicks: a
// faulty expression keeps it open and says where, a sound one is taken, and
// Off ends the watch.
#include <nx/filter/StopWhenDialog.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using nx::filter::StopWhenDialog;

TEST(StopWhenDialogTest, TakesOnlyASoundExpression)
{
    StopWhenDialog dialog(QString{});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.offButton()->isEnabled()); // nothing armed yet
    QTest::keyClicks(dialog.expressionEdit(), QStringLiteral("has framing-eror"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.errorLabel()->text().startsWith(QStringLiteral("column 5: expected a flag's name")))
        << dialog.errorLabel()->text().toStdString();
    EXPECT_EQ(dialog.expressionEdit()->cursorPosition(), 4);

    // Mended by typing over the word; Enter takes it.
    dialog.expressionEdit()->selectAll();
    QTest::keyClicks(dialog.expressionEdit(), QStringLiteral("has framing-error && value == 0xEE"));
    EXPECT_TRUE(dialog.errorLabel()->text().isEmpty());
    QTest::keyClick(dialog.expressionEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.expression(), QStringLiteral("has framing-error && value == 0xEE"));
}

// A zero time is taken as any other time; a time below zero is refused
// where it stands.
TEST(StopWhenDialogTest, TakesAZeroTime)
{
    for (const char* text : {"pulse(A10, high) > 0ns", "pulse(A10, low) >= 0", "has NACK && gap > 0us"}) {
        StopWhenDialog dialog(QString{});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.expressionEdit(), QString::fromLatin1(text));
        QTest::keyClick(dialog.expressionEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << text << ": " << dialog.errorLabel()->text().toStdString();
        EXPECT_EQ(dialog.expression(), QString::fromLatin1(text));
    }
    StopWhenDialog dialog(QString{});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.expressionEdit(), QStringLiteral("pulse(A10, high) > -1ns"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.errorLabel()->text().startsWith(QStringLiteral("column 20: expected a time of 0 or more")))
        << dialog.errorLabel()->text().toStdString();
}

TEST(StopWhenDialogTest, AnEmptyExpressionIsAskedForAndOffSwitchesTheWatchOff)
{
    StopWhenDialog dialog(QStringLiteral("has NACK"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.expressionEdit()->text(), QStringLiteral("has NACK"));
    dialog.expressionEdit()->clear();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.errorLabel()->text().isEmpty());
    ASSERT_TRUE(dialog.offButton()->isEnabled());
    QTest::mouseClick(dialog.offButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.expression().isEmpty());
}

} // namespace
