#pragma once
// The loaded language: keys and texts of a language file's "[App]" section,
// in file order. Keys are decimal numbers: menu items by position, dialog
// controls by control id, dialog titles by dialog id, and string ids.
#include <QString>
#include <QStringList>

#include <optional>

namespace nx::language {

class LanguageTable {
public:
    void clear();
    void append(const QString& key, const QString& text);

    const QStringList& keys() const { return keys_; }
    const QStringList& texts() const { return texts_; }
    bool isEmpty() const { return keys_.isEmpty(); }

    // Text of the first key that reads exactly as the decimal form of `id`.
    std::optional<QString> find(long long id) const;
    // Same, or the empty text when no key matches.
    QString text(long long id) const { return find(id).value_or(QString()); }
    // Text of the first key whose numeric value equals `id` (a key is read
    // as a decimal number from its start, as "0012" reads 12 and "x" 0).
    std::optional<QString> findNumeric(long long id) const;

private:
    QStringList keys_;
    QStringList texts_;
};

// A text of two hyphens stands for a menu separator and is never applied.
inline bool isSeparatorText(const QString& text) { return text == QLatin1String("--"); }

} // namespace nx::language
