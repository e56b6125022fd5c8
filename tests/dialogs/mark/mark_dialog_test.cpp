// The mark dialog, driven with real clicks and keys.
#include "nx/dialogs/CDlgMark.h"
#include "nx/dialogs/ColorButton.h"

#include "modal_helpers.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace nx::measure;

namespace {

// Builds the dialog's context from two fixed numbers. Each lambda copies its argument, so the
// dialog gets the same centre and count every time it asks. With a count of 2048, a typed position
// is clamped to 2047.
MarkDialogContext context(std::uint32_t centre, std::uint32_t count)
{
    return {[centre] { return centre; }, [count] { return count; }};
}

template <typename T>
T* control(QWidget* dlg, const char* id)
{
    // Looks a control up by its object name. findChild searches every descendant and returns null
    // when no child has that name.
    return dlg->findChild<T*>(QString::fromLatin1(id));
}

void clickOk(QDialog* dlg)
{
    // Finds OK by its visible text with '&' mnemonic markers removed, so "&OK" also matches. The
    // click goes through the button, as a user's would, rather than calling accept() directly.
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
            return QTest::mouseClick(b, Qt::LeftButton);
    // A non-fatal failure: the test carries on, but the dialog is never accepted.
    ADD_FAILURE() << "no OK button";
}

void retype(QLineEdit* edit, const QString& text)
{
    // Selecting all and pressing Delete clears the field through its own key handling. Every later
    // key then passes through whatever input filter the field has.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST(MarkDialog, OpensOnTheGivenValuesWithSamplesSelected)
{
    // Position 1144, a colour and the name "M2", with centre 0 and count 2048.
    CDlgMark dlg(MarkDialogValues{1144, 0x0000FFFF, u"M2"}, context(0, 2048));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Mark"));
    EXPECT_EQ(control<QLineEdit>(&dlg, "1109")->text(), QStringLiteral("M2"));
    EXPECT_EQ(control<nx::dialogs::ColorButton>(&dlg, "1111")->color(), 0x0000FFFFu);
    EXPECT_EQ(control<QLineEdit>(&dlg, "1210")->text(), QStringLiteral("1144"));
    // Opened on a stored position, radio 1094 is checked and 1093 is not.
    EXPECT_TRUE(control<QRadioButton>(&dlg, "1094")->isChecked());
    EXPECT_FALSE(control<QRadioButton>(&dlg, "1093")->isChecked());
}

TEST(MarkDialog, TypedNameAndDigitsOnlyClampedToTheCapture)
{
    CDlgMark dlg(MarkDialogValues{0, 0xFF, u"M3"}, context(0, 2048));
    dlg.show();
    retype(control<QLineEdit>(&dlg, "1109"), QStringLiteral(" clk "));
    retype(control<QLineEdit>(&dlg, "1210"), QStringLiteral("9x9-9.9+9"));
    // Of "9x9-9.9+9" only the five digits are kept: every other key is refused as it is typed.
    EXPECT_EQ(control<QLineEdit>(&dlg, "1210")->text(), QStringLiteral("99999"));
    clickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Leading and trailing spaces are kept in the name.
    EXPECT_EQ(dlg.values().name, u" clk ");
    // 99999 is past the count of 2048, so the position is clamped to 2047, one below the count.
    EXPECT_EQ(dlg.values().position, 2047);
}

TEST(MarkDialog, CentreTheWindowTakesTheCentreAtOk)
{
    std::uint32_t centre = 1000;
    // The centre is captured by reference so the test can move it after the dialog is built. A
    // count of 1 << 20 keeps 5000 inside the clamp.
    CDlgMark dlg(MarkDialogValues{0, 0xFF, u"M3"}, {[&centre] { return centre; }, [] { return 1u << 20; }});
    dlg.show();
    QTest::mouseClick(control<QRadioButton>(&dlg, "1093"), Qt::LeftButton);
    centre = 5000; // the view scrolled while the dialog was open
    clickOk(&dlg);
    // 5000 rather than 1000: with 1093 chosen, the centre is read when OK is pressed, not when the
    // radio is clicked.
    EXPECT_EQ(dlg.values().position, 5000);
}

TEST(MarkDialog, ABlankNameIsRefusedAndTheDialogStaysOpen)
{
    CDlgMark dlg(MarkDialogValues{0, 0xFF, u"M3"}, context(0, 2048));
    dlg.show();
    retype(control<QLineEdit>(&dlg, "1109"), QStringLiteral("   "));
    QString said;
    // Armed before clickOk because the message box runs its own event loop. clickOk does not
    // return until the box closes, so the timer has to act from inside that loop.
    whenModal([&said](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr)
            return;
        said = box->text();
        // Return closes the box so that clickOk can return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    clickOk(&dlg);
    EXPECT_EQ(said, QStringLiteral("The name is integrant!"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.values().name, u"M3"); // nothing taken
}

TEST(MarkDialog, ColourButtonDefaultIsRed)
{
    CDlgMark dlg(MarkDialogValues{0, 0x00FFFF00, u"M1"}, context(0, 2048));
    dlg.show();
    auto* button = control<nx::dialogs::ColorButton>(&dlg, "1111");
    ASSERT_EQ(button->color(), 0x00FFFF00u);
    // The button opens a popup with its own loop, so the keys are queued before the click. Down
    // then Return picks the second entry.
    whenPopup([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Down); // "Default"
        QTest::keyClick(w, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->color(), 0x000000FFu);
    clickOk(&dlg);
    EXPECT_EQ(dlg.values().color, 0x000000FFu);
}

TEST(MarkDialog, EscapeChangesNothing)
{
    CDlgMark dlg(MarkDialogValues{12, 0xFF, u"M3"}, context(0, 2048));
    // exec() blocks, so the typing and the Escape come from the timer inside exec's loop.
    whenModal([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("1109"));
        QTest::keyClicks(edit, QStringLiteral("xyz"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    // "xyz" was typed into the name, yet rejecting leaves every value as it was constructed.
    EXPECT_EQ(dlg.values(), (MarkDialogValues{12, 0xFF, u"M3"}));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest removes its own flags from argc/argv first. runWidgetTests then builds the
    // single QApplication and runs every test inside it.
    return runWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}
