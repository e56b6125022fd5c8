// The decoder dialogs driven with real mouse and key events: defaults,
// the ON/OFF rules, "No CS", "Default" colours, Cancel, and the plug-in
// manager's marks, "Edit" and OK.
#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/decoders/CDlgPlugIIC.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/dialogs/decoders/CDlgPlugSPI.h>
#include <nx/dialogs/decoders/CDlgPlugUART.h>
#include <nx/dialogs/ColorButton.h>
#include <nx/dialogs/decoders/DecoderDialogs.h>
#include <nx/decoders/DecoderLineInfo.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using nx::dialogs::ColorButton;
using nx::decoders::DecoderKind;

// Drives the decoder settings dialogs and the plug-in manager with real clicks and key presses,
// then checks what lands in the settings structs and in the document's displayed bus records.
// Controls are found by object names that are decimal ids. Each modal dialog is driven by a call
// queued with a zero-delay timer before the blocking exec or run function, so the call runs inside
// that dialog's own event loop. A nested dialog gets its call queued before the click that opens
// it. The queued steps end each dialog with button 1 (OK) or 2 (Cancel), or the blocking call
// would not return.
template <typename W>
W* child(QWidget& dlg, int id)
{
    // Looks the child up by object name, which is the id in decimal. A miss is only reported with
    // EXPECT_NE, and the null is still returned.
    W* w = dlg.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Clicks a button; a check box on its indicator (the box may be as wide as
// its row, and only the indicator and text take clicks).
void click(QWidget& dlg, int id)
{
    QAbstractButton* b = child<QAbstractButton>(dlg, id);
    // Six pixels in at mid-height lands on a check box's indicator. Other buttons take the click
    // at their centre.
    const QPoint at = qobject_cast<QCheckBox*>(b) != nullptr ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, {}, at);
}

// Runs `dlg` modally, doing `steps` once it shows.
void runModal(QDialog& dlg, const std::function<void()>& steps)
{
    // With the dialog as context, the queued call is dropped if the dialog is destroyed first.
    // Otherwise it fires in exec's event loop once the dialog is up.
    QTimer::singleShot(0, &dlg, steps);
    // Returns only once the steps close the dialog, so they must click OK or Cancel.
    dlg.exec();
}

TEST(SpiDialog, DefaultsAsTheyShow)
{
    // A fresh settings struct, so every control shows its default.
    CPlugSPI s;
    CDlgPlugSPI dlg(s);
    EXPECT_EQ(dlg.windowTitle(), "SPI");
    EXPECT_TRUE(child<QCheckBox>(dlg, 1163)->isChecked());
    EXPECT_EQ(child<QComboBox>(dlg, 1165)->currentText(), "A0");
    EXPECT_FALSE(child<QCheckBox>(dlg, 1171)->isChecked());
    EXPECT_FALSE(child<QLineEdit>(dlg, 1175)->isEnabled());
    EXPECT_FALSE(child<QComboBox>(dlg, 1173)->isEnabled());
    EXPECT_FALSE(child<ColorButton>(dlg, 1177)->isEnabled());
    // The disabled colour button is checked by what it shows, not by its stored colour.
    EXPECT_EQ(child<ColorButton>(dlg, 1177)->shownColor(), 0x00F0F0F0u);
    EXPECT_EQ(child<QComboBox>(dlg, 1180)->currentText(), "A2");
    EXPECT_EQ(child<QComboBox>(dlg, 1182)->currentText(), "A3");
    // 33 entries, the last of them "No CS". The next test picks it with End, which is index 32.
    EXPECT_EQ(child<QComboBox>(dlg, 1182)->count(), 33);
    EXPECT_EQ(child<QComboBox>(dlg, 1184)->currentText(), "8");
    EXPECT_EQ(child<QComboBox>(dlg, 1186)->currentText(), "CPOL=0 CPHA=0");
    EXPECT_EQ(child<QComboBox>(dlg, 1188)->currentText(), "MSB");
    EXPECT_EQ(child<QComboBox>(dlg, 1190)->currentText(), "Hex");
    EXPECT_TRUE(child<QCheckBox>(dlg, 1191)->isChecked());
}

TEST(SpiDialog, NoCsRoundTripAndMisoSwitchedOn)
{
    CPlugSPI s;
    {
        CDlgPlugSPI dlg(s);
        runModal(dlg, [&] {
            QComboBox* cs = child<QComboBox>(dlg, 1182);
            cs->setFocus();
            QTest::keyClick(cs, Qt::Key_End); // the last entry, "No CS"
            click(dlg, 1171);                 // MISO on: its controls follow
            EXPECT_TRUE(child<QComboBox>(dlg, 1173)->isEnabled());
            click(dlg, 1191);                 // data valid while CS is high
            click(dlg, 1);
        });
    }
    // End picked index 32 of the 33 entries. It is stored as channel 32 with csUsed 0.
    EXPECT_EQ(s.csUsed, 0);
    EXPECT_EQ(s.csChannel, 32);
    EXPECT_EQ(s.misoEnabled, 1);
    EXPECT_EQ(s.csActiveHigh, 1);
    // A new dialog built from the stored struct must map channel 32 back to "No CS".
    CDlgPlugSPI again(s);
    EXPECT_EQ(child<QComboBox>(again, 1182)->currentText(), "No CS");
}

TEST(UartDialog, TxdOffKeepsItsOldFields)
{
    CPlugUART s;
    // A channel set before opening, so the test can show that turning TXD off leaves it as it was.
    s.txChannel = 4;
    CDlgPlugUART dlg(s);
    runModal(dlg, [&] {
        QComboBox* channel = child<QComboBox>(dlg, 1139);
        channel->setFocus();
        QTest::keyClick(channel, Qt::Key_Down); // A2 -> A3, then the bus goes off
        // Turning TXD off with 1193 disables its fields. OK then keeps their stored values, not
        // the A3 picked just before.
        click(dlg, 1193);
        EXPECT_FALSE(child<QLineEdit>(dlg, 1140)->isEnabled());
        QComboBox* baud = child<QComboBox>(dlg, 1147);
        baud->setFocus();
        QTest::keyClick(baud, Qt::Key_End); // 115200
        click(dlg, 1161);
        click(dlg, 1);
    });
    EXPECT_EQ(s.txEnabled, 0);
    EXPECT_EQ(s.txChannel, 4);
    EXPECT_EQ(s.txName, u"TXD Data");
    // End took the last baud entry, which is stored as index 9.
    EXPECT_EQ(s.baudIndex, 9);
    // Set by the check box clicked as 1161.
    EXPECT_EQ(s.reverse, 1);
}

TEST(IicDialog, CancelStoresNothingAndOkStoresEverything)
{
    CPlugIIC s;
    {
        CDlgPlugIIC dlg(s);
        runModal(dlg, [&] {
            QLineEdit* name = child<QLineEdit>(dlg, 1208);
            name->setFocus();
            QTest::keyClicks(name, "xyz");
            // Cancel (2) after typing, so the dialog writes nothing back.
            click(dlg, 2);
        });
    }
    EXPECT_EQ(s.name, u"I2C Data");
    {
        CDlgPlugIIC dlg(s);
        runModal(dlg, [&] {
            QLineEdit* name = child<QLineEdit>(dlg, 1208);
            name->setFocus();
            // Selecting all first makes the typed text replace the old name instead of adding to
            // it.
            name->selectAll();
            QTest::keyClicks(name, "Bus A");
            QComboBox* sda = child<QComboBox>(dlg, 1121);
            sda->setFocus();
            QTest::keyClick(sda, Qt::Key_Down); // A1 -> A2
            click(dlg, 1);
        });
    }
    EXPECT_EQ(s.name, u"Bus A");
    // A2 is stored as channel 4. Elsewhere in these tests A0 is 0 and A5 is 10.
    EXPECT_EQ(s.sdaChannel, 4);
}

TEST(ColorButtons, DefaultGivesTheFieldsDefault)
{
    CPlugIIC s;
    // A non-default colour, so that picking "Default" visibly changes it.
    s.stopColor = 0x00123456;
    CDlgPlugIIC dlg(s);
    runModal(dlg, [&] {
        ColorButton* stop = child<ColorButton>(dlg, 1130);
        EXPECT_EQ(stop->color(), 0x00123456u);
        // Queued before the click so it fires once the popup is showing and active.
        QTimer::singleShot(0, [] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup, Qt::Key_Down); // "Default"
            QTest::keyClick(popup, Qt::Key_Return);
        });
        QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
        // The menu's "Default" entry gives this field its default colour.
        EXPECT_EQ(stop->color(), 0x000000FFu);
        click(dlg, 1);
    });
    // OK copies the button's colour into the struct.
    EXPECT_EQ(s.stopColor, 0x000000FFu);
}

class ManagerTest : public ::testing::Test {
protected:
    // Returns a copy of the displayed bus records, taken under the display-data lock.
    std::vector<BusRecord> records() { return doc.lockDisplayData().displayedBuses().records(); }
    // Marks the entry at `row` with the space bar.
    static void toggle(CDlgPlugInManager& dlg, int row)
    {
        QListWidget* list = dlg.list();
        list->setFocus();
        // The space bar toggles the check state of the current row, so the row is made current
        // first.
        list->setCurrentRow(row);
        QTest::keyClick(list->viewport(), Qt::Key_Space);
    }
    // gtest builds a new fixture for each test, so each test starts from a fresh document.
    CNXDoc doc;
};

TEST_F(ManagerTest, NoMarksAtFirstAndOkSwitchesTheMarked)
{
    bool ok = false;
    // Queued before runPlugInManager, which shows the manager modally. The call finds the manager
    // as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Plug-in Manager");
        // Rows 0 to 2 are the I2C, UART and SPI decoders, and none is marked in a new document.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dlg->list()->item(i)->checkState(), Qt::Unchecked);
        toggle(*dlg, 0);
        toggle(*dlg, 2);
        click(*dlg, 1);
    });
    ok = nx::dialogs::runPlugInManager(nullptr, doc, {});
    EXPECT_TRUE(ok);
    const auto r = records();
    ASSERT_EQ(r.size(), 5u); // SDA, SCL, MOSI, Clock, CS
    EXPECT_EQ(r[0].name, u"SDA");
    EXPECT_EQ(r[2].name, u"MOSI");
    // Only the marked rows are switched on. UART, left unmarked, stays off.
    EXPECT_EQ(doc.decoderSettings().iic.enabled, 1);
    EXPECT_EQ(doc.decoderSettings().uart.enabled, 0);
    EXPECT_EQ(doc.decoderSettings().spi.enabled, 1);
}

TEST_F(ManagerTest, NegativeI2cChannelClearsItsMark)
{
    // An I2C line set to -1 makes OK clear the I2C mark, so nothing is switched on.
    doc.decoderSettings().iic.sclChannel = -1;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        toggle(*dlg, 0);
        click(*dlg, 1);
    });
    nx::dialogs::runPlugInManager(nullptr, doc, {});
    EXPECT_EQ(doc.decoderSettings().iic.enabled, 0);
    EXPECT_TRUE(records().empty());
}

TEST_F(ManagerTest, EditChangesStayWhenTheManagerIsCancelled)
{
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        toggle(*dlg, 1); // UART marked, then not applied
        // Edit opens the settings of this row, UART.
        dlg->list()->setCurrentRow(1);
        // Queued before Edit is clicked, so it runs inside the UART dialog that Edit opens.
        QTimer::singleShot(0, [] {
            auto* uart = qobject_cast<CDlgPlugUART*>(QApplication::activeModalWidget());
            ASSERT_NE(uart, nullptr);
            click(*uart, 1161); // Reverse
            click(*uart, 1);
        });
        click(*dlg, 5);
        click(*dlg, 2);
    });
    // Cancel makes the run return false. Reverse, changed through Edit, is kept, but the unapplied
    // UART mark is not.
    EXPECT_FALSE(nx::dialogs::runPlugInManager(nullptr, doc, {}));
    EXPECT_EQ(doc.decoderSettings().uart.reverse, 1);
    EXPECT_EQ(doc.decoderSettings().uart.enabled, 0);
    EXPECT_TRUE(records().empty());
}

// The manager as the user finds it: `steps` run once it shows.
void withManager(CNXDoc& doc, const nx::decoders::SwitchHooks& hooks, const std::function<void(CDlgPlugInManager&)>& steps)
{
    // Capturing by reference holds because runPlugInManager blocks until the manager closes, all
    // within this call.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        steps(*dlg);
    });
    nx::dialogs::runPlugInManager(nullptr, doc, hooks);
}

// Clicks an entry's text (not its check box).
void clickEntry(CDlgPlugInManager& dlg, int row)
{
    QListWidget* list = dlg.list();
    const QRect r = list->visualItemRect(list->item(row));
    // A plain click selects the entry, which Edit then opens.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + r.width() / 2, r.center().y()));
}

// Clicks "Edit" and says which settings dialog opened (then cancelled), if any.
QString dialogOfEdit(CDlgPlugInManager& dlg)
{
    QString opened;
    // If Edit opens nothing, the queued call sees the manager itself as the active modal widget
    // and leaves `opened` empty.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w != &dlg && qobject_cast<QDialog*>(w) != nullptr) {
            opened = w->windowTitle();
            // Rejecting ends the settings dialog so that the click on Edit can return.
            static_cast<QDialog*>(w)->reject();
        }
    });
    click(dlg, 5);
    // When Edit opened nothing, this runs the queued call now, so it cannot fire later inside some
    // other dialog.
    QCoreApplication::processEvents();
    return opened;
}

TEST_F(ManagerTest, EditOpensTheSelectedEntryAndNothingWithoutOne)
{
    withManager(doc, {}, [](CDlgPlugInManager& dlg) {
        QListWidget* list = dlg.list();
        // The manager is made the active window so that focusing the list for a Tab reason gives
        // it a current row without selecting one.
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        list->setFocus(Qt::TabFocusReason);
        // Focused, the list has a current entry but none selected.
        ASSERT_EQ(list->currentRow(), 0);
        ASSERT_TRUE(list->selectedItems().isEmpty());
        // A current row alone is not enough, so Edit opens nothing.
        EXPECT_EQ(dialogOfEdit(dlg), QString());

        clickEntry(dlg, 2);
        // The opened dialog's title tells which settings opened: row 2 is SPI and row 0 is IIC.
        EXPECT_EQ(dialogOfEdit(dlg), QStringLiteral("SPI"));
        clickEntry(dlg, 0);
        EXPECT_EQ(dialogOfEdit(dlg), QStringLiteral("IIC"));

        // Ctrl+click takes the selection away again: nothing.
        const QRect r = list->visualItemRect(list->item(0));
        // Ctrl+click on the selected entry deselects it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
        ASSERT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(dialogOfEdit(dlg), QString());
        // Cancel. Nothing was marked, so no rows appear.
        click(dlg, 2);
    });
    EXPECT_TRUE(records().empty());
}

// Cancel keeps what "Edit" changed; a decoder that is on follows it, so
// that its rows, its bands and the name pane's lines show one state.
TEST_F(ManagerTest, CancelAfterEditLeavesAnOnDecoderFollowingItsSettings)
{
    // Records each posted message id so the test can check what was posted. The view hook does
    // nothing.
    struct Posts : nx::MessageSink {
        std::vector<int> messages;
        void post(int m, std::intptr_t, std::intptr_t) override { messages.push_back(m); }
        void invalidateView() override {}
    } posts;
    nx::decoders::SwitchHooks hooks;
    hooks.sink = &posts;
    nx::decoders::SwitchDecoder(doc, DecoderKind::Uart, true, hooks); // TXD on A1
    ASSERT_EQ(records().size(), 1u);
    // Cleared so that only what the manager run posts is counted.
    posts.messages.clear();

    withManager(doc, hooks, [](CDlgPlugInManager& dlg) {
        // The UART row shows as marked because the decoder is already on.
        EXPECT_EQ(dlg.list()->item(1)->checkState(), Qt::Checked);
        clickEntry(dlg, 1);
        QTimer::singleShot(0, [] {
            auto* uart = qobject_cast<CDlgPlugUART*>(QApplication::activeModalWidget());
            ASSERT_NE(uart, nullptr);
            click(*uart, 1201);                     // RXD on (A0)
            QComboBox* tx = child<QComboBox>(*uart, 1139);
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(tx, Qt::Key_Down); // TXD from A1 to A5
            click(*uart, 1);
        });
        click(dlg, 5);
        click(dlg, 2); // Cancel
    });

    const CPlugUART& uart = doc.decoderSettings().uart;
    // Cancel keeps the changes made through Edit, and the decoder, already on, stays on.
    EXPECT_EQ(uart.enabled, 1);
    EXPECT_EQ(uart.rxEnabled, 1);
    EXPECT_EQ(uart.txChannel, 10); // A5
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, u"TXD");
    // TXD is now on A5 (channel 10), and the new RXD row is on A0 (channel 0).
    EXPECT_EQ(r[0].channelMask, 1u << 10);
    EXPECT_EQ(r[1].name, u"RXD");
    EXPECT_EQ(r[1].channelMask, 1u << 0);
    // Each row's band and name-pane line take the row's own channel.
    const nx::decoders::DecoderLineInfo lines(doc.decoderSettings());
    for (const BusRecord& record : r) {
        // Each record's band role must be on in the line info, and the role's line channel must be
        // the channel in the record's mask.
        const auto role = nx::decoders::bandRole(record);
        EXPECT_TRUE(lines.lineOn(role));
        EXPECT_EQ(record.channelMask, 1u << lines.lineChannel(record, role));
    }
    EXPECT_EQ(posts.messages, std::vector<int>{nx::kMsgRepaintNames}); // the name pane repaints

    // Marks are still not applied by Cancel: an off decoder stays off.
    withManager(doc, hooks, [](CDlgPlugInManager& dlg) {
        QListWidget* list = dlg.list();
        list->setFocus();
        list->setCurrentRow(2);
        QTest::keyClick(list->viewport(), Qt::Key_Space); // SPI marked
        click(dlg, 2);
    });
    // The SPI mark was not applied, and the two UART rows remain.
    EXPECT_EQ(doc.decoderSettings().spi.enabled, 0);
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(ManagerTest, ContextEntrySwitchesAfterOk)
{
    QTimer::singleShot(0, [&] {
        auto* uart = qobject_cast<CDlgPlugUART*>(QApplication::activeModalWidget());
        ASSERT_NE(uart, nullptr);
        click(*uart, 1);
    });
    // OK in the single-decoder dialog switches UART on. With default settings that gives one TXD
    // row.
    EXPECT_TRUE(nx::dialogs::runDecoderDialog(nullptr, doc, DecoderKind::Uart, {}));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].name, u"TXD");

    // Both UART lines off: OK switches the decoder off.
    QTimer::singleShot(0, [&] {
        auto* uart = qobject_cast<CDlgPlugUART*>(QApplication::activeModalWidget());
        ASSERT_NE(uart, nullptr);
        // TXD off, with RXD still off from the defaults, leaves the UART with no line on.
        click(*uart, 1193);
        click(*uart, 1);
    });
    EXPECT_TRUE(nx::dialogs::runDecoderDialog(nullptr, doc, DecoderKind::Uart, {}));
    // With no line on, OK switches the decoder off and its rows go.
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(doc.decoderSettings().uart.enabled, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already chosen, so the tests run without a
    // display. It has to be set before QApplication is built.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget in the tests is built.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
