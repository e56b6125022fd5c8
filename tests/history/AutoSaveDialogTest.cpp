// Setup > Auto Save... filled in with real clicks and key presses.
#include <nx/history/AutoSaveDialog.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using nx::history::AutoSaveDialog;
using nx::history::AutoSaveSettings;
using nx::history::SaveLimit;

namespace {

// Finds a descendant of w by object name and type; findChild gives null when none matches, so each
// name used below must be the one the dialog sets on that widget.
template <typename T>
T* child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

TEST(AutoSaveDialogTest, TheFieldsGiveTheSettingsAndOnNeedsAFolder)
{
    AutoSaveDialog dialog;
    dialog.show();
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    auto* on = child<QCheckBox>(dialog, "enabled");
    // Clicks near the left end, halfway down, where the check box draws its box, rather than at
    // the centre where mouseClick clicks by default.
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(5, on->height() / 2));
    EXPECT_FALSE(ok->isEnabled()); // on, and no folder
    QTest::keyClicks(child<QLineEdit>(dialog, "folder"), QStringLiteral("/tmp/runs"));
    EXPECT_TRUE(ok->isEnabled());

    auto* matching = child<QRadioButton>(dialog, "matching");
    QTest::mouseClick(matching, Qt::LeftButton, {}, QPoint(5, matching->height() / 2));
    auto* limit = child<QComboBox>(dialog, "limit");
    auto* value = child<QSpinBox>(dialog, "limitValue");
    // The limit starts on its first entry, which needs no value, so the spin box stays off until
    // another limit is picked.
    EXPECT_FALSE(value->isEnabled());
    limit->setFocus();
    QTest::keyClick(limit, Qt::Key_Down); // Number of files
    EXPECT_TRUE(value->isEnabled());
    // Selecting first makes the typed digits replace the spin box's value instead of being added
    // to it.
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("25"));

    AutoSaveSettings s = dialog.settings();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.folder, "/tmp/runs");
    EXPECT_TRUE(s.onlyMatching);
    EXPECT_EQ(s.limit, SaveLimit::Files);
    EXPECT_EQ(s.limitValue, 25u);

    // The spin box still shows 25, read now as MiB: 25 << 20 = 26214400 bytes.
    QTest::keyClick(limit, Qt::Key_Down); // Total size (MiB)
    EXPECT_EQ(dialog.settings().limit, SaveLimit::Bytes);
    EXPECT_EQ(dialog.settings().limitValue, 25u << 20);

    // Settings shown again come back the same.
    AutoSaveDialog again;
    // The byte count goes in and comes back as the same 26214400, with the folder and the matching
    // choice unchanged.
    again.setSettings(dialog.settings());
    EXPECT_EQ(again.settings().limitValue, 25u << 20);
    EXPECT_EQ(again.settings().folder, "/tmp/runs");
    EXPECT_TRUE(again.settings().onlyMatching);
}

} // namespace
