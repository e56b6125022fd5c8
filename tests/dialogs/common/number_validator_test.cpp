// Number fields refuse, key by key, what can never become a number of their
// notation; what they let through is left to the field's own reading.
#include "nx/dialogs/NumberValidator.h"

#include "modal_helpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using nx::dialogs::NumberNotation;

namespace {

struct Typed {
    NumberNotation notation;
    const char* keys;  // typed one by one into an empty field
    const char* shown; // what the field then holds
};

// Types `keys` into a fresh field of `notation` and returns the text kept.
QString typeInto(NumberNotation notation, const QString& keys)
{
    QLineEdit field;
    nx::dialogs::acceptOnlyNumbers(&field, notation);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, keys);
    EXPECT_TRUE(field.hasAcceptableInput()) << keys.toStdString();
    return field.text();
}

} // namespace

TEST(NumberFields, RefuseWhatCannotFormANumberAsItIsTyped)
{
    const Typed cases[] = {
        {NumberNotation::TriggerValue, "hello", "h"}, // only the "h" could still end a value
        {NumberNotation::TriggerValue, "1Fh", "1Fh"},
        {NumberNotation::TriggerValue, "1010b", "1010b"},
        {NumberNotation::TriggerValue, "1010B", "1010B"},
        {NumberNotation::TriggerValue, "deadBEEFh", "deadBEEFh"},
        {NumberNotation::TriggerValue, "1G", "1"},
        {NumberNotation::TriggerValue, "-5", "5"},
        {NumberNotation::TriggerValue, "12 34", "1234"},
        {NumberNotation::TriggerValue, "FFhh1", "FFh"}, // nothing after the "h"
        {NumberNotation::TriggerValue, "102b", "102b"}, // can still become 102bh; read as 0 until then
        {NumberNotation::TriggerValue, "123456789012", "123456789012"},
        {NumberNotation::Digits, "12a3", "123"},
        {NumberNotation::Digits, "-7.5", "75"},
        {NumberNotation::Voltage, "abc", ""},
        {NumberNotation::Voltage, "2.5V", "2.5"},
        {NumberNotation::Voltage, " -1.25", " -1.25"},
        {NumberNotation::Voltage, ".5", ".5"},
        {NumberNotation::Voltage, "+3", "+3"},
        {NumberNotation::Voltage, "1e-1", "1e-1"},
        {NumberNotation::Voltage, "1.2.3", "1.23"},
        {NumberNotation::Voltage, "e5", "5"},
        {NumberNotation::Voltage, "--2", "-2"},
    };
    for (const Typed& c : cases)
        EXPECT_EQ(typeInto(c.notation, QString::fromLatin1(c.keys)), QString::fromLatin1(c.shown)) << c.keys;
}

TEST(NumberFields, PastedTextThatCannotBeANumberIsRefusedWhole)
{
    QLineEdit field(QStringLiteral("1F"));
    nx::dialogs::acceptOnlyNumbers(&field, NumberNotation::TriggerValue);
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_End);
    field.insert(QStringLiteral("xyz"));
    EXPECT_EQ(field.text(), QStringLiteral("1F"));
    field.insert(QStringLiteral("0h"));
    EXPECT_EQ(field.text(), QStringLiteral("1F0h"));
}

TEST(NumberFields, ANumberCanBeErasedKeyByKey)
{
    // Erasing never passes through a text the field would refuse, so no
    // Backspace (from the end) or Delete (from the front) is swallowed.
    struct Erase {
        NumberNotation notation;
        const char* start;
        Qt::Key from; // where the cursor starts
        Qt::Key key;
    };
    const Erase cases[] = {
        {NumberNotation::TriggerValue, "1A0h", Qt::Key_End, Qt::Key_Backspace},
        {NumberNotation::TriggerValue, "1A0h", Qt::Key_Home, Qt::Key_Delete}, // passes through a lone "h"
        {NumberNotation::TriggerValue, "1101b", Qt::Key_Home, Qt::Key_Delete},
        {NumberNotation::Voltage, " -1.5e-3", Qt::Key_End, Qt::Key_Backspace},
        {NumberNotation::Digits, "2048", Qt::Key_Home, Qt::Key_Delete},
    };
    for (const Erase& c : cases) {
        const QString start = QString::fromLatin1(c.start);
        QLineEdit field;
        nx::dialogs::acceptOnlyNumbers(&field, c.notation);
        field.show();
        field.setFocus();
        QTest::keyClicks(&field, start);
        ASSERT_EQ(field.text(), start);
        QTest::keyClick(&field, c.from);
        for (qsizetype i = start.size(); i > 0; --i) {
            QTest::keyClick(&field, c.key);
            ASSERT_EQ(field.text().size(), i - 1) << c.start;
        }
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return runWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}
