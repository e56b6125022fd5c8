// The generated settings dialog of the framework's protocols and the
// Plug-in Manager's instances, driven with real mouse and key events.
#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/dialogs/decoders/DecoderDialogs.h>
#include <nx/dialogs/decoders/ProtocolDialog.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>
#include <nx/protocols/registry.h>

#include "../modal_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using nx::decoders::ProtocolDecoderSetting;
using nx::dialogs::ProtocolDialog;

// Drives the generated protocol settings dialog and the plug-in manager's protocol rows with real
// input. It checks that fields follow each protocol's description, and that OK refuses bad or
// clashing values with a message while keeping the dialog open. It also checks the spec string an
// accepted dialog stores. Fields are found by object names equal to the description's keys, and
// buttons by their text. Each modal dialog or menu is driven by a handler set up before the call
// that opens it, either with a zero-delay timer or through whenModal and whenPopup.
template <typename W>
W* field(QWidget* dlg, const char* key)
{
    // Object names are the protocol's keys, such as "bits" or "ws".
    W* w = dlg->findChild<W*>(QString::fromLatin1(key));
    EXPECT_NE(w, nullptr) << key;
    return w;
}

void clickButton(QWidget* dlg, const QString& text)
{
    // Clicks the first button with exactly this text. A miss is reported without stopping the
    // test.
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Picks `text` in a list by keyboard: focus, then Home and Down until it shows.
void pick(QComboBox* list, const QString& text)
{
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    // Bounded by the entry count, so a missing text ends the loop and the EXPECT below reports it.
    for (int i = 0; i < list->count() && list->currentText() != text; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), text);
}

void typeInto(QWidget* w, const QString& text)
{
    w->setFocus();
    // Ctrl+A then Delete clears the old value, in line edits and spin boxes alike, before the new
    // text is typed.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

TEST(ProtocolDialog, FieldsFollowTheDescriptionAndOkChecksThem)
{
    const nx::protocols::Protocol& i2s = *nx::protocols::findProtocol("i2s");
    ProtocolDecoderSetting setting;
    // The fourth argument lists names that other decoders already use, so "Audio" is refused
    // below. The fifth lists instances a stacked decoder can read, as in the SMBus test.
    ProtocolDialog dlg(i2s, setting, "I2S", {"I2C", "Audio"}, {});
    bool checked = false;
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(field<QSpinBox>(&dlg, "bits")->value(), 16);
        EXPECT_EQ(field<QComboBox>(&dlg, "format")->currentText(), "i2s");
        EXPECT_EQ(field<QLineEdit>(&dlg, "name")->text(), "I2S");
        // SCK and WS both on A0: refused, and the dialog stays.
        clickButton(&dlg, "OK");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(field<QLabel>(&dlg, "error")->isVisible());
        EXPECT_EQ(field<QLabel>(&dlg, "error")->text(), "i2s: channel A0 is named twice");
        pick(field<QComboBox>(&dlg, "ws"), "A1");
        pick(field<QComboBox>(&dlg, "sd"), "B3");
        typeInto(field<QSpinBox>(&dlg, "bits"), "24");
        pick(field<QComboBox>(&dlg, "format"), "left");
        typeInto(field<QLineEdit>(&dlg, "glitch"), "3 parsecs");
        clickButton(&dlg, "OK");
        // A time field must read as a time, so the unit "parsecs" is refused.
        EXPECT_TRUE(field<QLabel>(&dlg, "error")->text().startsWith("i2s: glitch=3 parsecs: not a time"));
        typeInto(field<QLineEdit>(&dlg, "glitch"), "20ns");
        typeInto(field<QLineEdit>(&dlg, "name"), "Audio");
        clickButton(&dlg, "OK");
        EXPECT_EQ(field<QLabel>(&dlg, "error")->text(), "another decoder is named 'Audio'");
        typeInto(field<QLineEdit>(&dlg, "name"), "Codec");
        // Set just before the last OK, so the test can see the queued steps ran to the end.
        checked = true;
        clickButton(&dlg, "OK");
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(checked);
    // Keys come out in the description's order, each with the value the dialog showed.
    EXPECT_EQ(setting.spec, "i2s:sck=A0,ws=A1,sd=B3,bits=24,format=left,glitch=20ns,name=Codec");
    EXPECT_TRUE(setting.enabled);

    // Opened again, the dialog shows what it stored.
    ProtocolDialog again(i2s, setting, "I2S", {}, {});
    // fieldsText rebuilds the same spec from the reopened dialog's fields.
    EXPECT_EQ(again.fieldsText(), setting.spec);
}

TEST(ProtocolDialog, AnOptionalChannelCanBeLeftOut)
{
    const nx::protocols::Protocol& spi = *nx::protocols::findProtocol("spi");
    ProtocolDecoderSetting setting;
    ProtocolDialog dlg(spi, setting, "SPI", {}, {});
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(field<QComboBox>(&dlg, "cs")->currentText(), "none"); // not set: none
        pick(field<QComboBox>(&dlg, "data"), "A2");
        clickButton(&dlg, "OK");
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    // A channel left at "none" is left out of the spec entirely.
    EXPECT_EQ(setting.spec, "spi:clk=A0,data=A2,mode=0,bits=8,order=msb,cs-active=low,name=SPI");

    ProtocolDialog again(spi, setting, "SPI", {}, {});
    QTimer::singleShot(0, &again, [&] {
        pick(field<QComboBox>(&again, "cs"), "B3");
        clickButton(&again, "OK");
    });
    ASSERT_EQ(again.exec(), QDialog::Accepted);
    // cs goes after data and before mode, in the description's order, not in the order it was
    // picked.
    EXPECT_EQ(setting.spec, "spi:clk=A0,data=A2,cs=B3,mode=0,bits=8,order=msb,cs-active=low,name=SPI");
}

TEST(ProtocolDialog, AStackedDecoderReadsAnInstanceOrLinesOfItsOwn)
{
    const nx::protocols::Protocol& smbus = *nx::protocols::findProtocol("smbus");
    ProtocolDecoderSetting setting;
    // The last argument offers "I2C" as an instance to read from.
    ProtocolDialog dlg(smbus, setting, "SMBus", {}, {"I2C"});
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(field<QComboBox>(&dlg, "on")->currentText(), "none");
        pick(field<QComboBox>(&dlg, "scl"), "A2");
        pick(field<QComboBox>(&dlg, "sda"), "A3");
        clickButton(&dlg, "OK");
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    // No instance was chosen, so there is no "on" key and the lines are stored instead.
    EXPECT_EQ(setting.spec, "smbus:scl=A2,sda=A3,pec=on,name=SMBus");

    ProtocolDialog again(smbus, setting, "SMBus", {}, {"I2C"});
    QTimer::singleShot(0, &again, [&] {
        EXPECT_EQ(field<QComboBox>(&again, "scl")->currentText(), "A2");
        pick(field<QComboBox>(&again, "on"), "I2C");
        clickButton(&again, "OK"); // lines and an instance: refused
        EXPECT_TRUE(field<QLabel>(&again, "error")->text().contains("not both"));
        // Setting both lines back to none leaves only the instance, which OK then accepts.
        pick(field<QComboBox>(&again, "scl"), "none");
        pick(field<QComboBox>(&again, "sda"), "none");
        clickButton(&again, "OK");
    });
    ASSERT_EQ(again.exec(), QDialog::Accepted);
    EXPECT_EQ(setting.spec, "smbus:on=I2C,pec=on,name=SMBus");
}

TEST(PlugInManager, AddEditRemoveAndOnlyOkKeeps)
{
    CNXDoc doc;
    // One LIN entry, given as spec, colour and on flag.
    doc.decoderSettings().protocols = {{"lin:rx=A2,baud=19200,checksum=enhanced,name=Body", 0x0000FF00, true}};
    auto run = [&](std::function<void(CDlgPlugInManager*)> steps) {
        whenModal([steps](QWidget* w) { steps(qobject_cast<CDlgPlugInManager*>(w)); });
        return nx::dialogs::runPlugInManager(nullptr, doc, {});
    };
    // Add a CAN decoder through the menu, switch the LIN one off, OK.
    const bool ok = run([](auto* dlg) {
        ASSERT_NE(dlg, nullptr);
        // Three built-in rows come first, so the LIN entry is row 3, shown as its name and then
        // its protocol.
        ASSERT_EQ(dlg->list()->count(), 4);
        EXPECT_EQ(dlg->list()->item(3)->text(), "Body (LIN)");
        whenPopup([dlg](QWidget* menu) {
            // Registered inside the menu handler, so it waits for the dialog that the menu's CAN
            // entry opens.
            whenModal([dlg](QWidget* gen) {
                EXPECT_EQ(field<QLineEdit>(gen, "name")->text(), "CAN");
                // The new row is named while its dialog is open, and the
                // bit rate starts at the description's default.
                EXPECT_EQ(dlg->list()->item(4)->text(), "CAN (CAN)");
                EXPECT_EQ(field<QSpinBox>(gen, "bitrate")->value(), 500000);
                typeInto(field<QSpinBox>(gen, "bitrate"), "125000");
                pick(field<QComboBox>(gen, "rx"), "B0");
                clickButton(gen, "OK");
            });
            auto* m = qobject_cast<QMenu*>(menu);
            for (QAction* a : m->actions())
                if (a->text() == "CAN")
                    m->setActiveAction(a);
            QTest::keyClick(m, Qt::Key_Return);
        });
        QTest::mouseClick(dlg->addButton(), Qt::LeftButton);
        ASSERT_EQ(dlg->list()->count(), 5);
        EXPECT_EQ(dlg->list()->item(4)->text(), "CAN (CAN)");
        dlg->list()->setFocus();
        dlg->list()->setCurrentRow(3);
        // Space on row 3 clears the LIN entry's mark.
        QTest::keyClick(dlg->list()->viewport(), Qt::Key_Space);
        clickButton(dlg, "OK");
    });
    EXPECT_TRUE(ok);
    const auto& p = doc.decoderSettings().protocols;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FALSE(p[0].enabled);
    // The CAN spec also carries sample-point=75, a default left untouched in the dialog.
    EXPECT_EQ(p[1].spec, "can:rx=B0,bitrate=125000,sample-point=75,name=CAN");
    EXPECT_TRUE(p[1].enabled);

    // Remove the LIN decoder, then Cancel: nothing changes.
    const auto before = p;
    run([](auto* dlg) {
        dlg->list()->setFocus();
        QTest::mouseClick(dlg->list()->viewport(), Qt::LeftButton, {},
                          dlg->list()->visualItemRect(dlg->list()->item(3)).center());
        // Remove acts on the entry that the click above selected.
        QTest::mouseClick(dlg->removeButton(), Qt::LeftButton);
        EXPECT_EQ(dlg->list()->count(), 4);
        clickButton(dlg, "Cancel");
    });
    // Cancel leaves the document's list equal to the copy taken before.
    EXPECT_EQ(doc.decoderSettings().protocols, before);
}

TEST(ProtocolDialog, OwnCaptionsAndTheManagersButtonsSpeakTheLanguageInUse)
{
    nx::language::LanguageTable german;
    // A small table holding only these entries.
    for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
             {"1240", "Hinzufügen..."}, {"1241", "Entfernen"}, {"1242", "Impulse ignorieren unter"},
             {"1243", "Farbe"}, {"1245", "Name"}})
        german.append(QString::fromLatin1(key), QString::fromUtf8(text));
    nx::decoders::ProtocolDecoderSetting setting;
    nx::dialogs::ProtocolDialog dlg(*nx::protocols::findProtocol("can"), setting, "CAN", {}, {});
    // Captions that have an entry in the table are replaced, while the protocol's own captions
    // keep their text.
    nx::language::TranslateDialog(dlg, german);
    QStringList captions;
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Impulse ignorieren unter"))) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Farbe")));
    // The settings keep the protocol's own captions.
    EXPECT_TRUE(captions.contains(QStringLiteral("Bit rate (bit/s)")));

    CNXDoc doc;
    whenModal([&german](QWidget* w) {
        auto* manager = qobject_cast<CDlgPlugInManager*>(w);
        ASSERT_NE(manager, nullptr);
        // The manager starts in English and changes only once the table is applied.
        EXPECT_EQ(manager->addButton()->text(), "Add...");
        nx::language::TranslateDialog(*manager, german);
        EXPECT_EQ(manager->addButton()->text(), QString::fromUtf8("Hinzufügen..."));
        EXPECT_EQ(manager->removeButton()->text(), "Entfernen");
        clickButton(manager, "Cancel");
    });
    nx::dialogs::runPlugInManager(nullptr, doc, {});
}

} // namespace
