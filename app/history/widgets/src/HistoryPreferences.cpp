/*
 * Loads and stores the auto-save options and the history memory budget through a
 * default-constructed QSettings. Every value is written as text, booleans as "true"/"false" and
 * numbers in decimal, and read back from text, so anything unreadable falls back to off, no limit
 * or the default budget.
 */
#include "nx/history/HistoryPreferences.h"

#include <nx/history/CaptureHistory.h>

#include <QSettings>

#include <algorithm>
#include <QString>

namespace nx::history {

namespace {
// One mebibyte, the unit the budget is stored in.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

const QString kEnabled = QStringLiteral("AutoSave/Enabled");
const QString kFolder = QStringLiteral("AutoSave/Folder");
const QString kOnlyMatching = QStringLiteral("AutoSave/OnlyMatching");
const QString kLimit = QStringLiteral("AutoSave/Limit");
const QString kLimitValue = QStringLiteral("AutoSave/LimitValue");
const QString kBudget = QStringLiteral("History/BudgetMiB");

const char* limitName(SaveLimit limit)
{
    // Any value outside the three named ones also gives "none".
    switch (limit) {
    case SaveLimit::Files: return "files";
    case SaveLimit::Bytes: return "bytes";
    case SaveLimit::None: break;
    }
    return "none";
}

// Parses the text as an unsigned decimal; empty, negative or non-numeric text gives 0.
std::uint64_t positive(const QVariant& value)
{
    bool ok = false;
    const qulonglong n = value.toString().toULongLong(&ok);
    return ok ? n : 0;
}
} // namespace

AutoSaveSettings loadAutoSaveSettings()
{
    const QSettings store;
    AutoSaveSettings s;
    s.folder = store.value(kFolder).toString().trimmed().toStdString();
    // Saving is on only with "true" and a folder that is not blank after trimming.
    s.enabled = store.value(kEnabled).toString() == QLatin1String("true") && !s.folder.empty();
    s.onlyMatching = store.value(kOnlyMatching).toString() == QLatin1String("true");
    const QString limit = store.value(kLimit).toString();
    const std::uint64_t value = positive(store.value(kLimitValue));
    // A limit needs both a known name and a nonzero value; e.g. "files" with value 0 stays None
    // with limitValue 0.
    if (value > 0 && limit == QLatin1String("files"))
        s.limit = SaveLimit::Files;
    else if (value > 0 && limit == QLatin1String("bytes"))
        s.limit = SaveLimit::Bytes;
    s.limitValue = s.limit == SaveLimit::None ? 0 : value;
    return s;
}

void storeAutoSaveSettings(const AutoSaveSettings& s)
{
    QSettings store;
    store.setValue(kEnabled, s.enabled ? QStringLiteral("true") : QStringLiteral("false"));
    store.setValue(kFolder, QString::fromStdString(s.folder.string()));
    store.setValue(kOnlyMatching, s.onlyMatching ? QStringLiteral("true") : QStringLiteral("false"));
    store.setValue(kLimit, QString::fromLatin1(limitName(s.limit)));
    store.setValue(kLimitValue, QString::number(s.limitValue));
}

std::uint64_t loadHistoryBudget()
{
    const std::uint64_t mib = positive(QSettings().value(kBudget));
    // Zero, unreadable or beyond any memory: the default.
    if (mib == 0 || mib > (std::uint64_t{1} << 40))
        return CaptureHistory::kDefaultBudget;
    // The cap of 2^40 MiB keeps this product at most 2^60 bytes, within 64 bits.
    return mib * kMiB;
}

void storeHistoryBudget(std::uint64_t bytes)
{
    // Stored in whole MiB, rounded down but at least 1: 1.5 MiB is kept as 1, and 100 KiB is kept
    // as 1 MiB.
    QSettings().setValue(kBudget, QString::number(std::max<std::uint64_t>(bytes / kMiB, 1)));
}

} // namespace nx::history
