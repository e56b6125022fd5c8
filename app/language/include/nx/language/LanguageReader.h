#pragma once
// Our own reader of the "[App]" section of a language file, with the limits
// of the initialisation-file reader the files were written for.
#include "nx/language/LanguageTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nx::language {

// The section is read into a buffer of this many UTF-16 code units; lines
// that do not fit (each takes its length plus one) are not read.
constexpr int kSectionBufferUnits = 18000;
// Longest line kept; longer lines are cut to this length.
constexpr int kLineUnits = 799;
// Longest language name (key 8888).
constexpr int kNameUnits = 259;
// Files are read up to this size; the rest is ignored.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// The text of a file's bytes: UTF-16LE after an FF FE byte-order mark,
// UTF-16BE after FE FF, otherwise UTF-8 (an odd trailing byte is dropped).
QString decodeLanguageText(const QByteArray& bytes);

// The lines of section `section` (name compared without regard to case),
// trimmed, blank lines skipped, within the limits above.
QStringList readSection(const QString& text, const QString& section);

// The "[App]" section split at each line's first "=" into key and text.
LanguageTable parseLanguage(const QByteArray& bytes);

// The file's bytes (at most kMaxFileBytes); empty when it cannot be read.
QByteArray readLanguageFile(const QString& path);

// Value of key 8888 (the language's own name), at most kNameUnits long.
QString languageNameOf(const LanguageTable& table);

} // namespace nx::language
