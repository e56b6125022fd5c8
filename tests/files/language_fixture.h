#pragma once
// Language files written the way the program expects them, for the tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace nx::language::test {

// UTF-16LE with a byte-order mark, lines joined by CR LF.
inline QByteArray lug(const QStringList& lines)
{
    QByteArray b("\xFF\xFE", 2);
    const QString text = lines.join(QStringLiteral("\r\n"));
    for (QChar c : text) {
        b.append(static_cast<char>(c.unicode() & 0xFF));
        b.append(static_cast<char>(c.unicode() >> 8));
    }
    return b;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

} // namespace nx::language::test
