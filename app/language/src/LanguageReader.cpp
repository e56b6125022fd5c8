/*
 * Turns a language file's bytes into a LanguageTable: decode the text, take the lines of its first
 * "[App]" section within fixed buffer limits, then split each line at its first "=".
 * readLanguageFile and languageNameOf support the manager's reading and naming of files.
 */
#include "nx/language/LanguageReader.h"

#include <QFile>

namespace nx::language {

QString decodeLanguageText(const QByteArray& bytes)
{
    auto utf16 = [&bytes](bool littleEndian) {
        // Units after the two-byte mark; an odd trailing byte is dropped, e.g. 7 bytes give 2
        // units.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString s(units, Qt::Uninitialized);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned lo = p[2 * i], hi = p[2 * i + 1];
            s[i] = QChar(static_cast<char16_t>(littleEndian ? lo | (hi << 8) : hi | (lo << 8)));
        }
        return s;
    };
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return utf16(true);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return utf16(false);
    QByteArray plain = bytes;
    // A UTF-8 byte-order mark is removed so it does not become part of the first line.
    if (plain.startsWith("\xEF\xBB\xBF"))
        plain.remove(0, 3);
    return QString::fromUtf8(plain);
}

QStringList readSection(const QString& text, const QString& section)
{
    QStringList lines;
    bool inside = false;
    int used = 1; // the buffer's closing terminator
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        // CR, LF and CR LF each end a line, so a lone CR does too.
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QString line = text.mid(pos, end - pos).trimmed();
        pos = end;
        if (pos < text.size() && text[pos] == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text[pos] == QLatin1Char('\n'))
            ++pos;

        if (line.startsWith(QLatin1Char('['))) {
            // Only the first section of that name is read; any bracket line after it ends the
            // reading.
            if (inside)
                break; // the next section starts
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // The name is what lies between "[" and the first "]", or the rest of the line when
            // there is no "]".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inside = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inside || line.isEmpty())
            continue;
        const QString kept = line.left(kLineUnits);
        // Example: 799-unit lines take 800 each; after 22 of them used is 17601 and the 23rd would
        // reach 18401, so reading stops there even if shorter lines follow.
        if (used + kept.size() + 1 > kSectionBufferUnits)
            break; // what does not fit is not read
        used += static_cast<int>(kept.size()) + 1;
        lines.append(kept);
    }
    return lines;
}

LanguageTable parseLanguage(const QByteArray& bytes)
{
    LanguageTable table;
    for (const QString& line : readSection(decodeLanguageText(bytes), QStringLiteral("App"))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0) // a line without "=" holds no key
            table.append(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return table;
}

QByteArray readLanguageFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A larger file is cut at the limit, which may fall inside a line.
    return f.read(kMaxFileBytes);
}

QString languageNameOf(const LanguageTable& table)
{
    // A missing key gives the empty text, which callers take as no name.
    return table.text(8888).left(kNameUnits);
}

} // namespace nx::language
