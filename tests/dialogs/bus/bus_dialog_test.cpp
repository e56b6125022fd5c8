// Bus Setup driven with real mouse and key events on the offscreen platform.
#include <nx/bus/CBusGrid.h>
#include <nx/bus/CDlgBus.h>
#include <nx/bus/CPopupDialog.h>

#include <nx/acquisition/CNXDoc.h>
#include <nx/setup/bus_edit.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>

using nx::bus::GridHit;

namespace {

// Creates one QApplication for the whole process; argc and argv are static because Qt requires
// them to stay valid for the application's lifetime, and the instance is never deleted.
void ensureApp()
{
    // Both the fixture constructor and main call this, so the instance check keeps it to a single
    // application.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nx-bus-dialog-test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // kept: see the name pane tests
    }
}

// Maps a channel index 0..31 to its mask bit, so bit(6) is 0x40; the grid lays these channels out
// as A k at bit 2k and B k at bit 2k+1.
constexpr std::uint32_t bit(int channel) { return 1u << channel; }

// Builds a record with isUserBus = 0 and one member. The grid does not show it as a row, but it
// stays in the dialog's list, which shifts list indices away from grid slots.
BusRecord decoderRecord(int channel, std::int32_t id)
{
    BusRecord r;
    r.SetMembers(bit(channel));
    r.isUserBus = 0;
    r.isSpiClock = 1;
    r.id = id;
    r.name = u"SPI Clock";
    return r;
}

// Runs `action` on the message box the next modal loop shows, after noting
// its text, and clicks its OK.
struct MessageCatcher {
    QString text;
    int seen = 0;
    // Must be called before the click that opens the box. That click blocks inside the box's modal
    // loop, and only this timer, firing inside that loop, can close it.
    void arm()
    {
        // A zero-delay timer runs on the first pass of the next event loop, which here is the
        // message box's exec. If no message box is modal then, it returns without counting, and
        // seen stays 0.
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            ++seen;
            text = box->text();
            // Clicking OK ends the box's loop, which lets the test's blocked mouseClick return.
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    }
};

// Every test opens its own dialog through open(); assigning to dlg destroys any dialog opened
// before it.
struct BusDialog : ::testing::Test {
    BusDialog() { ensureApp(); }

    // Shows a dialog built from list at a fixed 800 by 300 size. processEvents lets the show and
    // the resize settle, so the grid layout is final before any click.
    void open(const CNXSignal& list)
    {
        dlg = std::make_unique<CDlgBus>(list);
        // At this height three buses fit without a scroll bar and forty do not, which
        // ScrollBarOnlyWithManyBuses relies on.
        dlg->resize(800, 300);
        dlg->show();
        QCoreApplication::processEvents();
    }
    // Asks the grid for its layout on each call, so a call after a resize sees the new column
    // geometry.
    nx::bus::BusGridLayout layout() const { return dlg->grid()->gridLayout(); }
    // slot is the row's position on screen, not its list index. Rows are 17 pixels high and +8
    // lands mid-row, so slot 1 gives y = kHeaderHeight + 25.
    QPoint rowPoint(int slot, int x) const { return {x, nx::bus::kHeaderHeight + slot * 17 + 8}; }
    // Returns the centre of the column for a channel bit on the given slot; channel 6 is A3, for
    // example.
    QPoint cellPoint(int slot, int channel) const
    {
        const nx::Rect c = layout().columns[channel];
        return rowPoint(slot, (c.left + c.right) / 2);
    }
    void click(QPoint p) { QTest::mouseClick(dlg->grid(), Qt::LeftButton, Qt::NoModifier, p); }
    // index counts every record in the dialog's list, decoder records included, not grid rows.
    const BusRecord& bus(int index) const { return *dlg->buses().at(index); }

    std::unique_ptr<CDlgBus> dlg;
};

} // namespace

// Opens with an empty list and checks the title, the object name of each control and the caption
// on Cancel.
TEST_F(BusDialog, ControlsCarryTheirIds)
{
    open({});
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Bus Setup"));
    EXPECT_EQ(dlg->grid()->objectName(), QStringLiteral("1105"));
    EXPECT_EQ(dlg->scrollBar()->objectName(), QStringLiteral("1107"));
    EXPECT_EQ(dlg->addButton()->objectName(), QStringLiteral("3"));
    EXPECT_EQ(dlg->deleteButton()->objectName(), QStringLiteral("4"));
    EXPECT_EQ(dlg->okButton()->objectName(), QStringLiteral("1"));
    EXPECT_EQ(dlg->cancelButton()->objectName(), QStringLiteral("2"));
    EXPECT_EQ(dlg->cancelButton()->text(), QStringLiteral("Cancle"));
}

// An empty list opens with no selection (-1). Add creates Bus1 with no members and selects it, so
// OK must fail the member check.
TEST_F(BusDialog, AddOnAnEmptyListThenOkShowsTheMemberMessageAndStays)
{
    open({});
    EXPECT_EQ(dlg->selectedRow(), -1);
    QTest::mouseClick(dlg->addButton(), Qt::LeftButton);
    ASSERT_EQ(dlg->buses().size(), 1u);
    EXPECT_EQ(bus(0).name, u"Bus1");
    EXPECT_EQ(bus(0).memberCount, 0);
    EXPECT_EQ(dlg->selectedRow(), 0);

    // Armed before OK because the OK click blocks until the message box is closed.
    MessageCatcher box;
    box.arm();
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(box.seen, 1);
    EXPECT_EQ(box.text, QStringLiteral("Every group must have at least on assigned signal!"));
    // A failed check leaves the dialog open, with its result still Rejected.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);

    // With a member it closes.
    click(cellPoint(0, 6));
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Slot 0's column 6 is A3, so the new bus ends up with exactly bit 6.
    EXPECT_EQ(bus(0).channelMask, bit(6));
}

TEST_F(BusDialog, HeaderCellTogglesTheSelectedBusGroup)
{
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Other", bit(2));
    nx::setup::appendUserBus(list, u"Mixed", bit(0) | bit(7)); // A0, B3
    open(list);
    // y = 8 falls in the upper header line, where the A and B group cells sit.
    const nx::Rect a = layout().cellA;
    const QPoint aCell((a.left + a.right) / 2, 8);

    // Opening selects the first user bus.
    EXPECT_EQ(dlg->selectedRow(), 0);
    click(rowPoint(1, 40)); // name column selects
    EXPECT_EQ(dlg->selectedRow(), 1);

    // Mixed holds A0 (bit 0) and B3 (bit 7). Because one A channel is a member, the A cell clears
    // every A bit and leaves bit 7.
    click(aCell);
    EXPECT_EQ(bus(1).channelMask, bit(7));
    click(aCell);
    // With no A member left, the same cell sets all sixteen even bits (0x55555555) and keeps bit
    // 7.
    EXPECT_EQ(bus(1).channelMask, 0x55555555u | bit(7));
    const nx::Rect b = layout().cellB;
    // B3 is a member, so the B cell clears the odd bits and leaves only the A group.
    click({(b.left + b.right) / 2, 8});
    EXPECT_EQ(bus(1).channelMask, 0x55555555u);
    EXPECT_EQ(bus(0).channelMask, bit(2)); // the other bus is untouched
}

TEST_F(BusDialog, ThirdCellOfEachHalfTogglesA2AndB2WithoutSelecting)
{
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Bus1", bit(0));
    nx::setup::appendUserBus(list, u"Bus2", bit(0));
    open(list);
    // The left half of the grid holds A0..A15 and the right half B0..B15. Two column widths plus 3
    // pixels into a half lands inside its third cell, A2 (bit 4) or B2 (bit 5).
    const nx::bus::BusGridLayout g = layout();
    click(rowPoint(1, g.columns[0].left + 2 * g.columnWidth + 3));
    EXPECT_EQ(bus(1).channelMask, bit(0) | bit(4));
    click(rowPoint(1, g.cellB.left + 2 * g.columnWidth + 3));
    EXPECT_EQ(bus(1).channelMask, bit(0) | bit(4) | bit(5));
    EXPECT_EQ(bus(1).memberCount, 3);
    click(rowPoint(1, g.columns[0].left + 2 * g.columnWidth + 3));
    EXPECT_EQ(bus(1).channelMask, bit(0) | bit(5));
    // Channel clicks on row 1 toggle bits without moving the selection from row 0.
    EXPECT_EQ(dlg->selectedRow(), 0);
    EXPECT_EQ(bus(0).channelMask, bit(0));
}

TEST_F(BusDialog, DeletingTheLastUserBusBeforeDecoderRecordsLeavesNoSelection)
{
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Bus1", bit(0));
    // List indices: 0 Bus1, 1 decoder id 5, 2 Bus2, 3 decoder id 6, 4 decoder id 7. Grid slot 1 is
    // therefore list index 2.
    list.records().push_back(decoderRecord(2, 5));
    nx::setup::appendUserBus(list, u"Bus2", bit(1));
    list.records().push_back(decoderRecord(4, 6));
    list.records().push_back(decoderRecord(6, 7));
    open(list);

    click(rowPoint(1, 40)); // Bus2, list index 2
    EXPECT_EQ(dlg->selectedRow(), 2);
    // No user bus follows Bus2, so Delete leaves nothing selected. The decoders with ids 6 and 7
    // move up to indices 2 and 3.
    QTest::mouseClick(dlg->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->selectedRow(), -1);
    ASSERT_EQ(dlg->buses().size(), 4u);
    EXPECT_EQ(bus(2).id, 6);
    EXPECT_EQ(bus(3).id, 7);

    // With no selection, Delete and the header cells do nothing.
    QTest::mouseClick(dlg->deleteButton(), Qt::LeftButton);
    click({layout().cellA.left + 5, 5});
    EXPECT_EQ(dlg->buses().size(), 4u);
    EXPECT_EQ(bus(0).channelMask, bit(0));

    // Deleting the first picks the next user bus: none is left but decoders.
    click(rowPoint(0, 40));
    QTest::mouseClick(dlg->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->selectedRow(), -1);
    EXPECT_EQ(dlg->buses().size(), 3u);
}

TEST_F(BusDialog, ScrollBarOnlyWithManyBuses)
{
    CNXSignal few;
    for (int i = 0; i < 3; ++i)
        few.AddBus(bit(i), 0, 1, 2);
    open(few);
    // At 300 pixels three rows fit, so the bar stays hidden.
    EXPECT_FALSE(dlg->scrollBar()->isVisible());

    CNXSignal many;
    for (int i = 0; i < 40; ++i)
        many.AddBus(bit(i % 32), 0, 1, 2);
    open(many);
    ASSERT_TRUE(dlg->scrollBar()->isVisible());
    const nx::bus::BusGridLayout g = layout();
    // The bar's maximum is one more than the count of overflowing rows. A page step moves by the
    // number of whole visible rows.
    EXPECT_EQ(dlg->scrollBar()->maximum(), nx::bus::overflowRows(g, 40) + 1);
    EXPECT_EQ(dlg->scrollBar()->pageStep(), g.fullRows());

    // Scrolled by the bar, a name click selects the row under it.
    dlg->scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dlg->firstVisibleRow(), g.fullRows());
    click(rowPoint(0, 40));
    EXPECT_EQ(dlg->selectedRow(), g.fullRows());
    dlg->scrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The bar's value is the index of the first visible row.
    EXPECT_EQ(dlg->firstVisibleRow(), dlg->scrollBar()->maximum());

    // Add brings the new bus into view.
    dlg->scrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // Add appends the bus at index 40 and scrolls so that it lands within the fullRows() rows
    // starting at the first visible one.
    QTest::mouseClick(dlg->addButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->selectedRow(), 40);
    EXPECT_GE(40, dlg->firstVisibleRow());
    EXPECT_LT(40, dlg->firstVisibleRow() + g.fullRows());

    // Made tall enough for all 41, the dialog drops the bar and scrolls back.
    dlg->resize(800, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->scrollBar()->isVisible());
    EXPECT_EQ(dlg->firstVisibleRow(), 0);
}

TEST_F(BusDialog, RenameIsWrittenOnEnterOrAClickElsewhereAndDroppedOnEscape)
{
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Bus1", bit(0));
    nx::setup::appendUserBus(list, u"Bus2", bit(1));
    open(list);

    // A double-click on a row's name column opens the popup editor for that row. The lambda
    // selects all of the text so that the typing replaces it.
    auto rename = [&](int slot, const QString& text) {
        QTest::mouseDClick(dlg->grid(), Qt::LeftButton, Qt::NoModifier, rowPoint(slot, 40));
        ASSERT_NE(dlg->popup(), nullptr);
        ASSERT_TRUE(dlg->popup()->isVisible());
        QLineEdit* edit = dlg->popup()->edit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };

    rename(1, QStringLiteral("Clock"));
    EXPECT_EQ(dlg->popup()->edit()->objectName(), QStringLiteral("1106"));
    // The popup opens 10 pixels below the double-click point, in global coordinates.
    EXPECT_EQ(dlg->popup()->pos(), dlg->grid()->mapToGlobal(rowPoint(1, 40) + QPoint(0, 10)));
    EXPECT_EQ(bus(1).name, u"Bus2"); // not yet
    // Return writes the text to the bus and hides the popup.
    QTest::keyClick(dlg->popup()->edit(), Qt::Key_Return);
    EXPECT_FALSE(dlg->popup()->isVisible());
    EXPECT_EQ(bus(1).name, u"Clock");

    rename(0, QStringLiteral("Nope"));
    QTest::keyClick(dlg->popup()->edit(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->popup()->isVisible());
    EXPECT_EQ(bus(0).name, u"Bus1");
    EXPECT_TRUE(dlg->isVisible()); // Escape closed the popup only

    // A click in the grid writes the name into the row it was opened on.
    rename(0, QStringLiteral("Data"));
    click(rowPoint(1, 40));
    EXPECT_EQ(bus(0).name, u"Data");
    EXPECT_EQ(bus(1).name, u"Clock");

    // The field stops at 63 code units.
    rename(1, QString(70, QLatin1Char('x')));
    QTest::keyClick(dlg->popup()->edit(), Qt::Key_Return);
    EXPECT_EQ(bus(1).name, std::u16string(63, u'x'));
}

TEST_F(BusDialog, OkChecksNamesAndWritesAPendingRenameFirst)
{
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Bus1", bit(0));
    open(list);

    // A spaces-only name typed and left open fails on OK.
    QTest::mouseDClick(dlg->grid(), Qt::LeftButton, Qt::NoModifier, rowPoint(0, 40));
    dlg->popup()->edit()->selectAll();
    QTest::keyClicks(dlg->popup()->edit(), QStringLiteral("   "));
    MessageCatcher box;
    box.arm();
    // OK first writes the open popup's text into the bus, then runs the check. That is why the
    // spaces-only name is stored even though the dialog refuses it.
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(box.text, QStringLiteral("Every group must have name!"));
    EXPECT_EQ(bus(0).name, u"   ");
    EXPECT_TRUE(dlg->isVisible());

    // A leading space passes and is kept.
    QTest::mouseDClick(dlg->grid(), Qt::LeftButton, Qt::NoModifier, rowPoint(0, 40));
    dlg->popup()->edit()->selectAll();
    QTest::keyClicks(dlg->popup()->edit(), QStringLiteral(" Data"));
    // Names are not trimmed, so " Data" passes the check and is kept as typed.
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(bus(0).name, u" Data");
}

TEST_F(BusDialog, EnterPressesTheFocusedButtonAndOkOtherwise)
{
    enum class Outcome { Accepted, Rejected, Open };
    struct Case {
        const char* what;
        std::function<void(BusDialog&)> before; // real clicks and focus moves
        Qt::Key key;
        Outcome outcome;
        std::size_t buses; // in the dialog's list afterwards
    };
    // Takes a CDlgBus getter for a button and returns a setup step that gives that button tab
    // focus.
    auto focus = [](QPushButton* (CDlgBus::*which)() const) {
        return [which](BusDialog& t) { ((*t.dlg).*which)()->setFocus(Qt::TabFocusReason); };
    };
    const Case cases[] = {
        {"as opened", [](BusDialog&) {}, Qt::Key_Return, Outcome::Accepted, 1},
        {"Cancle focused", focus(&CDlgBus::cancelButton), Qt::Key_Return, Outcome::Rejected, 1},
        {"Cancle focused, keypad Enter", focus(&CDlgBus::cancelButton), Qt::Key_Enter, Outcome::Rejected, 1},
        {"Delete focused", focus(&CDlgBus::deleteButton), Qt::Key_Return, Outcome::Open, 0},
        {"OK focused", focus(&CDlgBus::okButton), Qt::Key_Return, Outcome::Accepted, 1},
        {"after a click on Add", [](BusDialog& t) { QTest::mouseClick(t.dlg->addButton(), Qt::LeftButton); },
         Qt::Key_Return, Outcome::Open, 3},
        {"after Add, then a cell of the new bus",
         [](BusDialog& t) {
             QTest::mouseClick(t.dlg->addButton(), Qt::LeftButton);
             t.click(t.cellPoint(1, 9));
         },
         Qt::Key_Return, Outcome::Accepted, 2},
    };
    // Each case starts from a fresh dialog with one bus and an active window, so focus and key
    // delivery behave as they would for a user.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNXSignal list;
        nx::setup::appendUserBus(list, u"Bus1", bit(0));
        open(list);
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        c.before(*this);
        // The key goes to whichever widget holds focus, so the dialog routes it exactly as it
        // would a real key press.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Keypad Enter is sent with KeypadModifier, which a real keypad press carries.
        QTest::keyClick(focused, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        switch (c.outcome) {
        case Outcome::Accepted:
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            break;
        case Outcome::Rejected:
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
            break;
        case Outcome::Open: EXPECT_TRUE(dlg->isVisible()); break;
        }
        EXPECT_EQ(dlg->buses().size(), c.buses);
        // Destroys the dialog before the next case opens another.
        dlg.reset();
    }
}

TEST_F(BusDialog, OkHandsTheCopyOverAndTheDisplayPassShowsIt)
{
    CNXDoc doc; // no threads: the test runs the display pass
    doc.addDefaultBus();
    // runBusSetup runs the dialog modally, so the zero-delay timer drives it from inside that
    // loop. It adds Bus2, sets B1 on slot 1 and presses OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CDlgBus*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // Column 3 is B1, which gives the expected channelMask of bit(3).
        const nx::Rect c = dialog->grid()->gridLayout().columns[3]; // B1
        QTest::mouseClick(dialog->grid(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((c.left + c.right) / 2, nx::bus::kHeaderHeight + 17 + 8));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    // The dialog's result is returned as the setup's outcome.
    ASSERT_TRUE(runBusSetup(doc, nullptr));

    // The accepted list is shown only after the display pass runs.
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().size(), 1u); // not before the pass
    doc.runDisplayPass();
    // Holding the returned object in a local keeps it alive while shown refers into it.
    const auto data = doc.lockDisplayData();
    const CNXSignal& shown = data.displayedBuses();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.at(1)->name, u"Bus2");
    EXPECT_EQ(shown.at(1)->id, 1);
    EXPECT_EQ(shown.at(1)->channelMask, bit(3));
}

TEST_F(BusDialog, CancelChangesNothing)
{
    CNXDoc doc;
    doc.addDefaultBus();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CDlgBus*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    // Cancel returns false, and even after a display pass the document still shows only its
    // default bus.
    EXPECT_FALSE(runBusSetup(doc, nullptr));
    doc.runDisplayPass();
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().size(), 1u);
}

int main(int argc, char** argv)
{
    // An offscreen platform is the default unless the environment names one. The variable must be
    // set before the QApplication is created.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
