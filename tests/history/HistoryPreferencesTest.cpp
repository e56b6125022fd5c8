// The history's and auto-saving's settings kept between runs, and the texts
// of the History pane and the Auto Save dialog taken from the language.
#include <nx/history/AutoSaveDialog.h>
#include <nx/history/CaptureHistory.h>
#include <nx/history/HistoryPane.h>
#include <nx/history/HistoryPreferences.h>
#include <nx/language/LanguageHolder.h>
#include <nx/language/LanguageTable.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace nx::history;

namespace {

// One mebibyte. The history budget is stored in whole MiB.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Settings go to a folder of the test's own, never the user's.
class Preferences : public ::testing::Test {
protected:
    // With this organisation name and the ini path set to dir_, the default-constructed
    // QSettings() writes an ini file inside the temporary folder. clear() then starts each test
    // from an empty store.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("nx-history-preferences-test"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
    }
    QTemporaryDir dir_;
};

// An empty store gives auto saving off, no folder, no matching filter, no limit and the history's
// default budget.
TEST_F(Preferences, NothingStoredGivesOffAndTheDefaultBudget)
{
    const AutoSaveSettings s = loadAutoSaveSettings();
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.folder.empty());
    EXPECT_FALSE(s.onlyMatching);
    EXPECT_EQ(s.limit, SaveLimit::None);
    EXPECT_EQ(loadHistoryBudget(), CaptureHistory::kDefaultBudget);
}

TEST_F(Preferences, StoredSettingsComeBackAsTheyWere)
{
    // The second folder holds a space and the third a non-ASCII letter; both must round-trip
    // through the ini file. The third case leaves onlyMatching and limitValue at their defaults.
    const std::vector<AutoSaveSettings> cases = {
        {.enabled = true, .folder = "/data/runs", .onlyMatching = true, .limit = SaveLimit::Files, .limitValue = 25},
        {.enabled = false, .folder = "/data/other runs", .onlyMatching = false, .limit = SaveLimit::Bytes,
         .limitValue = 300 * kMiB},
        {.enabled = true, .folder = "/home/me/Aufzeichnungen-ä", .limit = SaveLimit::None},
    };
    for (const AutoSaveSettings& stored : cases) {
        storeAutoSaveSettings(stored);
        const AutoSaveSettings s = loadAutoSaveSettings();
        // Tags any failure with the folder, so the failing case is known.
        SCOPED_TRACE(stored.folder.string());
        EXPECT_EQ(s.enabled, stored.enabled);
        EXPECT_EQ(s.folder, stored.folder);
        EXPECT_EQ(s.onlyMatching, stored.onlyMatching);
        EXPECT_EQ(s.limit, stored.limit);
        EXPECT_EQ(s.limitValue, stored.limitValue);
    }
    // 3 MiB + 5 bytes comes back as exactly 3 MiB: the bytes below a whole MiB are dropped, not
    // rounded up.
    storeHistoryBudget(3 * kMiB + 5); // kept in whole MiB
    EXPECT_EQ(loadHistoryBudget(), 3 * kMiB);
}

TEST_F(Preferences, UnreadableValuesFallBackFieldByField)
{
    struct Case {
        const char* key;
        const char* value;
    };
    // Each case overwrites one raw key with text that cannot be used: an unknown limit name, a
    // negative, non-numeric or zero limit value, and a budget that is zero, not a number, or too
    // large for any integer type.
    const Case cases[] = {
        {"AutoSave/Limit", "gallons"}, {"AutoSave/LimitValue", "-3"}, {"AutoSave/LimitValue", "many"},
        {"AutoSave/LimitValue", "0"},  {"History/BudgetMiB", "0"},    {"History/BudgetMiB", "lots"},
        {"History/BudgetMiB", "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Good values are stored again before each case, so only the one overwritten key differs
        // from a readable store.
        storeAutoSaveSettings({.enabled = true, .folder = "/data/runs", .limit = SaveLimit::Files, .limitValue = 9});
        storeHistoryBudget(512 * kMiB);
        QSettings().setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        const AutoSaveSettings s = loadAutoSaveSettings();
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.folder, "/data/runs");
        // A bad AutoSave key drops only the limit, back to None with value 0, and leaves the
        // budget alone. A bad History key gives the default budget and leaves the limit. Enabled
        // and folder survive in both cases.
        if (QByteArray(c.key).startsWith("AutoSave")) {
            EXPECT_EQ(s.limit, SaveLimit::None);
            EXPECT_EQ(s.limitValue, 0u);
            EXPECT_EQ(loadHistoryBudget(), 512 * kMiB);
        } else {
            EXPECT_EQ(s.limit, SaveLimit::Files);
            EXPECT_EQ(loadHistoryBudget(), CaptureHistory::kDefaultBudget);
        }
    }
    // On without a folder cannot save anywhere: it comes back off.
    QSettings().setValue(QStringLiteral("AutoSave/Folder"), QStringLiteral("  "));
    // A folder of only spaces counts as no folder, so enabled loads as false.
    EXPECT_FALSE(loadAutoSaveSettings().enabled);
}

TEST_F(Preferences, TheBudgetFieldIsCappedAtHalfTheMemoryAndSaysSo)
{
    AutoSaveDialog dialog;
    // The first argument is the budget and the second the cap. The spin box counts in MiB, so 8192
    // MiB is shown as 2048.
    dialog.setBudget(8192 * kMiB, 2048 * kMiB); // more than the cap: shown at the cap
    dialog.show();
    auto* budget = dialog.findChild<QSpinBox*>(QStringLiteral("historyBudget"));
    auto* cap = dialog.findChild<QLabel*>(QStringLiteral("historyBudgetCap"));
    ASSERT_TRUE(budget && cap);
    EXPECT_EQ(budget->value(), 2048);
    EXPECT_TRUE(cap->text().contains(QStringLiteral("2048 MiB")));
    budget->setFocus();
    // The Up arrow at the cap leaves the value at 2048.
    QTest::keyClick(budget, Qt::Key_Up); // no further than the cap
    EXPECT_EQ(dialog.budget(), 2048 * kMiB);

    // selectAll makes the typed digits replace the value. budget() converts the MiB back to bytes:
    // 512 gives 512 * kMiB.
    budget->selectAll();
    QTest::keyClicks(budget, QStringLiteral("512"));
    EXPECT_EQ(dialog.budget(), 512 * kMiB);
    budget->selectAll();
    QTest::keyClicks(budget, QStringLiteral("0")); // not taken: at least 1 MiB
    // Tab ends the edit so the spin box settles on a value it accepts. Only a lower bound of 1 MiB
    // is checked.
    QTest::keyClick(budget, Qt::Key_Tab);
    EXPECT_GE(dialog.budget(), kMiB);

    // The budget a history takes from the field, and keeps from the store.
    CaptureHistory history(CaptureHistory::kDefaultBudget, 4096 * kMiB);
    budget->selectAll();
    QTest::keyClicks(budget, QStringLiteral("700"));
    // setBudget returns the budget the history took. Storing that and loading it into a fresh
    // history with the same 4096 MiB cap gives 700 MiB back.
    storeHistoryBudget(history.setBudget(dialog.budget()));
    CaptureHistory next(CaptureHistory::kDefaultBudget, 4096 * kMiB);
    EXPECT_EQ(next.setBudget(loadHistoryBudget()), 700 * kMiB);
}

// A widget that is also a LanguageHolder with a table the test fills. The pane and the dialog get
// it as their parent, and the test expects their texts to come from its table.
struct LanguageWindow : QWidget, nx::language::LanguageHolder {
    const nx::language::LanguageTable& languageTable() const override { return table; }
    nx::language::LanguageTable table;
};

TEST_F(Preferences, ThePaneAndTheDialogTakeTheirTextsFromTheLanguage)
{
    LanguageWindow window;
    // Keys missing from this table fall back to English, as the Depth header and the Browse button
    // show.
    const std::pair<const char*, const char*> german[] = {
        {"10340", "Zeit"},          {"10344", "Stoppen wenn"}, {"10345", "zutreffend"},
        {"10347", "Neueste verfolgen"}, {"10348", "Automatisch speichern"},
        {"10349", "Aufzeichnungen automatisch speichern"}, {"10361", "höchstens %1 MiB"},
    };
    for (const auto& [key, text] : german)
        window.table.append(QString::fromLatin1(key), QString::fromUtf8(text));

    // The pane has no delete because the window, as its Qt parent, deletes it.
    auto* pane = new HistoryPane(&window);
    EntryInfo entry;
    entry.serial = 1;
    entry.matched = true;
    pane->setEntries({entry});
    pane->retranslate(); // as the window does once its language is loaded or changed
    auto* table = pane->findChild<QTableWidget*>(QStringLiteral("historyTable"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Zeit"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Depth")); // no text: English
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("Stoppen wenn"));
    // The matched entry's cell takes the translated text for a match.
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("zutreffend"));
    EXPECT_EQ(pane->findChild<QCheckBox*>(QStringLiteral("followNewest"))->text(), QStringLiteral("Neueste verfolgen"));

    // Declared after the window, the dialog is destroyed first, while its parent still exists.
    AutoSaveDialog dialog(&window);
    dialog.setBudget(100 * kMiB, 300 * kMiB);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Automatisch speichern"));
    EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("enabled"))->text(),
              QStringLiteral("Aufzeichnungen automatisch speichern"));
    // The cap, 300, fills the %1 of the translated text.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("historyBudgetCap"))->text(),
              QString::fromUtf8("höchstens 300 MiB"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("browse"))->text(), QStringLiteral("Browse..."));
}

} // namespace
