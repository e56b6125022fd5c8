// The colour button's menu, opened with a click: "Default" and "Other".
#include "nx/dialogs/ColorButton.h"

#include "modal_helpers.h"

#include <QColorDialog>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

// Clicks a colour button that already holds a colour and walks its menu by keyboard. It checks
// that the menu lists "Default" and then "Other", that "Other" opens a QColorDialog, and that the
// colour accepted there becomes the button's colour.
TEST(ColorButton, AClickOffersDefaultAndOther)
{
    nx::dialogs::ColorButton button(0x000000FF);
    button.setColor(0x00123456);
    button.show();
    QStringList offered;
    QString chooser;
    // Registered before the click so that it is ready when the menu shows.
    whenPopup([&](QWidget* popup) {
        for (QAction* a : static_cast<QMenu*>(popup)->actions())
            offered << a->text();
        // "Other" opens the colour chooser, which picks pure green here.
        whenModal([&](QWidget* dialog) {
            chooser = dialog->metaObject()->className();
            if (auto* colours = qobject_cast<QColorDialog*>(dialog)) {
                colours->setCurrentColor(QColor(0, 255, 0));
                colours->accept();
            } else {
                dialog->close();
            }
        });
        // The first Down selects "Default" and the second selects "Other".
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Default"), QStringLiteral("Other")}));
    EXPECT_EQ(chooser, QStringLiteral("QColorDialog"));
    // QColor(0, 255, 0) comes back as 0x0000FF00, with green in the middle byte.
    EXPECT_EQ(button.color(), 0x0000FF00u);
}
