// Signal Name Setup: defaults, the row-change rule, OK and closing without it.
#include <nx/names/CDlgSignalNameSetup.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace {

void ensureApp()
{
    // Creates the QApplication once per process and never deletes it. argc and argv are static
    // because QApplication keeps references to them for its whole lifetime.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nx-names-dialog-test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

struct NamesDialog : ::testing::Test {
    NamesDialog()
    {
        ensureApp();
        // The signal names are global. Resetting them on construction and on destruction gives
        // every test the defaults, which the closing test compares against with channelLabel.
        resetSignalNames();
    }
    ~NamesDialog() override { resetSignalNames(); }

    void open()
    {
        dlg = std::make_unique<CDlgSignalNameSetup>();
        dlg->show();
        // Lets the show take effect, so column widths and item rectangles read afterwards are laid
        // out.
        QCoreApplication::processEvents();
    }
    void clickRow(int row)
    {
        QTreeWidget* list = dlg->list();
        // Scrolled into view first, because an item outside the viewport has no valid rectangle to
        // click.
        list->scrollToItem(list->topLevelItem(row));
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        // ASSERT in a void helper only leaves this helper; the test itself goes on.
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    void type(const QString& text)
    {
        dlg->nameField()->selectAll();
        // An empty text needs an explicit Delete. keyClicks with nothing would leave the selected
        // old name in place.
        if (text.isEmpty())
            QTest::keyClick(dlg->nameField(), Qt::Key_Delete);
        else
            QTest::keyClicks(dlg->nameField(), text);
    }
    QString shown(int row, int column) const { return dlg->list()->topLevelItem(row)->text(column); }

    std::unique_ptr<CDlgSignalNameSetup> dlg;
};

} // namespace

TEST_F(NamesDialog, OpensWithTheDefaultsAndRowZero)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Signal name"));
    EXPECT_EQ(dlg->channelLabel()->objectName(), QStringLiteral("1102"));
    EXPECT_EQ(dlg->nameField()->objectName(), QStringLiteral("1103"));
    EXPECT_EQ(dlg->list()->objectName(), QStringLiteral("1104"));
    EXPECT_EQ(dlg->okButton()->objectName(), QStringLiteral("1"));
    EXPECT_EQ(dlg->list()->headerItem()->text(0), QStringLiteral("Signal ID"));
    EXPECT_EQ(dlg->list()->headerItem()->text(1), QStringLiteral("Signal Name"));
    const int width = dlg->list()->width();
    // A third of the list width for the ID column. With a width of 300 that is 100, and the name
    // column gets 300 × 2 / 3 − 20 = 180.
    EXPECT_EQ(dlg->list()->columnWidth(0), width / 3);
    EXPECT_EQ(dlg->list()->columnWidth(1), width * 2 / 3 - 20);

    ASSERT_EQ(dlg->list()->topLevelItemCount(), 32);
    for (int row = 0; row < 32; ++row) {
        // Rows 0–15 are A0–A15 and rows 16–31 are B0–B15. After the reset, each name equals its
        // label.
        const QString label = row < 16 ? QStringLiteral("A%1").arg(row) : QStringLiteral("B%1").arg(row - 16);
        EXPECT_EQ(shown(row, 0), label);
        EXPECT_EQ(shown(row, 1), label);
    }
    EXPECT_EQ(dlg->list()->currentItem(), dlg->list()->topLevelItem(0));
    EXPECT_EQ(dlg->channelLabel()->text(), QStringLiteral("A0"));
    EXPECT_EQ(dlg->nameField()->text(), QStringLiteral("A0"));
}

TEST_F(NamesDialog, ChangingRowsStoresTheFieldAndOkWritesAllNames)
{
    // channelOfRow maps a list row to the index in signalNames, so the preset name shows up on row
    // 5.
    signalNames[channelOfRow[5]] = u"Kept";
    open();
    EXPECT_EQ(shown(5, 1), QStringLiteral("Kept"));

    type(QStringLiteral("Clock"));
    clickRow(16);
    // Leaving a row stores the field's text into that row's displayed name.
    EXPECT_EQ(shown(0, 1), QStringLiteral("Clock"));
    EXPECT_EQ(dlg->channelLabel()->text(), QStringLiteral("B0"));
    EXPECT_EQ(dlg->nameField()->text(), QStringLiteral("B0"));
    // The global names change only on OK; changing rows only updates the list.
    EXPECT_EQ(signalNames[0], u"A0"); // nothing written yet

    type(QStringLiteral("Data"));
    clickRow(3);
    EXPECT_EQ(shown(16, 1), QStringLiteral("Data"));
    type(QStringLiteral("Select"));
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    EXPECT_EQ(signalNames[0], u"Clock");
    EXPECT_EQ(signalNames[1], u"Data");  // row 16 is B0, channel 1
    // "Select" was never followed by a row change. OK stores the field into the current row before
    // writing all 32 names.
    EXPECT_EQ(signalNames[6], u"Select"); // row 3 is A3, channel 6; stored by OK
    EXPECT_EQ(signalNames[channelOfRow[5]], u"Kept");
    // Row 17 (B1) is channel 3 and was untouched, so it keeps its default name.
    EXPECT_EQ(signalNames[3], u"B1");
}

TEST_F(NamesDialog, ClosingWithoutOkChangesNothing)
{
    open();
    type(QStringLiteral("Clock"));
    clickRow(1);
    type(QStringLiteral("Other"));
    // Escape in the field closes the whole dialog as rejected. The loop then checks that none of
    // the 32 names moved.
    QTest::keyClick(dlg->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    for (int ch = 0; ch < 32; ++ch)
        EXPECT_EQ(signalNames[ch], channelLabel(ch));
}

TEST_F(NamesDialog, EmptyNamesAreStoredAndLongOnesStopAtTheLimit)
{
    open();
    // Clearing the field and leaving the row stores an empty name; it is not refused.
    type(QString());
    clickRow(31);
    EXPECT_EQ(shown(0, 1), QString());
    type(QString(80, QLatin1Char('n')));
    // The field stops at 63 characters, so 80 typed keys leave 63.
    EXPECT_EQ(dlg->nameField()->text().size(), 63);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(signalNames[0], u"");
    EXPECT_EQ(signalNames[31], std::u16string(63, u'n'));
}

int main(int argc, char** argv)
{
    // The platform has to be chosen before ensureApp builds the QApplication. A QT_QPA_PLATFORM
    // already set in the environment wins over the offscreen default.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
