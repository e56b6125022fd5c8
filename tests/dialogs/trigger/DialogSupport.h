#pragma once
// Driving the Trigger Setup dialog with real mouse and key events.
#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/trigger/CDlgTrigSetup.h>

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace trigtest {

// A document with no instrument: a device pass only applies queued commands.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { doc.initialiseSettings(0); }

    // Appends a bus of these channels to displayedBuses; returns its index.
    int addBus(std::uint32_t mask);
    // Opens the dialog (not modal) and shows it.
    std::unique_ptr<nx::dialogs::CDlgTrigSetup> open();

    CNXDoc doc;
};

// Clicks the tree item with this text.
void clickItem(nx::dialogs::CDlgTrigSetup& dlg, const QString& text);
// The control with this id on the page shown.
template <class W>
W* control(nx::dialogs::CDlgTrigSetup& dlg, int id)
{
    return dlg.page(dlg.selectedPage())->findChild<W*>(QString::number(id));
}
// Chooses an entry of a drop-down list with the keyboard.
void choose(QComboBox* box, int index);
// Replaces the text of a field by typing.
void type(QLineEdit* field, const QString& text);
// Clicks a check box or radio button on its indicator.
void tick(QWidget* button);
// Clicks a check box when it is not in the wanted state.
void setBox(QCheckBox* box, bool on);
void clickOk(nx::dialogs::CDlgTrigSetup& dlg);

} // namespace trigtest
