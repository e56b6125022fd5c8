/*
 * Holds a language's keys and texts as two parallel lists kept in step by append, and looks a text
 * up by key, either as the exact decimal text or by the key's leading numeric value.
 */
#include "nx/language/LanguageTable.h"

namespace nx::language {

namespace {
// A key's numeric value: leading blanks, an optional sign, then digits.
long long numericValue(const QString& key)
{
    qsizetype i = 0;
    while (i < key.size() && (key[i] == QLatin1Char(' ') || key[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == QLatin1Char('-') || key[i] == QLatin1Char('+')))
        negative = key[i++] == QLatin1Char('-');
    long long v = 0;
    for (; i < key.size() && key[i] >= QLatin1Char('0') && key[i] <= QLatin1Char('9'); ++i) {
        // Stops once 18 digits have been read, since one more could exceed long long.
        if (v > 99999999999999999LL) // further digits would overflow; no key is that long
            break;
        v = v * 10 + (key[i].unicode() - '0');
    }
    // Examples: " 12abc" reads 12, "-5" reads -5 and "x" reads 0.
    return negative ? -v : v;
}
} // namespace

void LanguageTable::clear()
{
    keys_.clear();
    texts_.clear();
}

void LanguageTable::append(const QString& key, const QString& text)
{
    keys_.append(key);
    texts_.append(text);
}

std::optional<QString> LanguageTable::find(long long id) const
{
    const QString key = QString::number(id);
    // Exact text comparison: "0012" or " 12" is not found for 12, though findNumeric finds it.
    const qsizetype i = keys_.indexOf(key);
    if (i < 0)
        return std::nullopt;
    return texts_[i];
}

std::optional<QString> LanguageTable::findNumeric(long long id) const
{
    // A linear scan; keys without digits read 0, so findNumeric(0) matches the first such key.
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (numericValue(keys_[i]) == id)
            return texts_[i];
    return std::nullopt;
}

} // namespace nx::language
