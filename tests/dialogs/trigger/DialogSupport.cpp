/*
 * Drives the Trigger Setup dialog the way a user would. clickItem picks a page in the tree;
 * choose, type, tick and setBox work its controls with real key and mouse events; clickOk submits.
 * Most helpers assert that their control exists and then that the event had the intended effect,
 * so a test stops at the first control that did not respond.
 */
#include "DialogSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace trigtest {

int DialogTest::addBus(std::uint32_t mask)
{
    // The display data stays locked while the bus is added and counted. The new bus is appended,
    // so its index is size minus one.
    const auto data = doc.lockDisplayData();
    data.displayedBuses().AddBus(mask, 0, 1, 2);
    return static_cast<int>(data.displayedBuses().size()) - 1;
}

std::unique_ptr<nx::dialogs::CDlgTrigSetup> DialogTest::open()
{
    auto dlg = std::make_unique<nx::dialogs::CDlgTrigSetup>(doc);
    dlg->show();
    // Lets the show take effect, so tree item geometry is valid for clicks.
    QApplication::processEvents();
    return dlg;
}

void clickItem(nx::dialogs::CDlgTrigSetup& dlg, const QString& text)
{
    QTreeWidget* tree = dlg.tree();
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    tree->scrollToItem(found.front());
    // Clicks the centre of the first match after scrolling it into view; an item off screen has no
    // usable rectangle.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
}

void choose(QComboBox* box, int index)
{
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

void type(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Ctrl+A then Delete clears the field through key events before the new text is typed.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    // Fails when the field refused any key, so this helper suits only text the field accepts.
    ASSERT_EQ(field->text(), text);
}

void tick(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    // 7 pixels in at half the height lands on the indicator rather than the label.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() / 2));
}

void setBox(QCheckBox* box, bool on)
{
    ASSERT_NE(box, nullptr);
    if (box->isChecked() != on)
        tick(box);
    // Fails when the click did not change the state, for example on a hidden box.
    ASSERT_EQ(box->isChecked(), on);
}

void clickOk(nx::dialogs::CDlgTrigSetup& dlg) { QTest::mouseClick(dlg.okButton(), Qt::LeftButton); }

} // namespace trigtest
