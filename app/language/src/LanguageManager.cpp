/*
 * Keeps the language choice as an index into the files found under <program>/language, with -1
 * meaning the built-in English. setCurrentLanguage, and through it ReadLanguageSetting, clamps the
 * index against found_, so until FindLanguageFiles has filled it any index becomes -1.
 * LoadLanguage then parses the chosen file, or the built-in bytes, into table_. The choice is
 * stored as four bytes in lan.set, and the built-in file can be copied out to the temporary
 * folder.
 */
#include "nx/language/LanguageManager.h"

#include "nx/language/BuiltinLanguage.h"
#include "nx/language/LanguageFiles.h"
#include "nx/language/LanguageReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace nx::language {

LanguageManager::LanguageManager(LanguageFolders folders) : folders_(std::move(folders)) {}

QString LanguageManager::languageFolder() const { return folders_.program + QStringLiteral("/language"); }
QString LanguageManager::settingPath() const { return folders_.appData + QStringLiteral("/lan.set"); }

bool LanguageManager::ExtractBuiltinLanguage()
{
    // Written to a fresh file of a unique name and renamed over the old one,
    // so a link planted under that name in the shared temporary folder is
    // replaced, never written through.
    const QString path = folders_.temp + QStringLiteral("/default.lug");
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
    if (!f.open())
        return false;
    const QByteArray bytes = builtinLanguageBytes();
    // On a failure before the rename, the temporary file is removed when f goes out of scope and
    // builtinPath_ keeps its old value.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return false;
    std::error_code ec;
    std::filesystem::rename(f.fileName().toStdString(), path.toStdString(), ec);
    if (ec)
        return false;
    // The file now lives under `path`, so automatic removal is turned off for it.
    f.setAutoRemove(false);
    builtinPath_ = path;
    return true;
}

void LanguageManager::FindLanguageFiles(const std::function<void(const QString&)>& warn)
{
    // Replaces the previous list; current_ is not clamped again here.
    const FoundLanguageFiles found = findLanguageFiles(languageFolder());
    found_ = found.files;
    if (found.ringFull && warn)
        warn(QString::fromLatin1(tooManyFoldersMessage()));
}

QString LanguageManager::LanguageName(int index) const
{
    if (index < 0 || found_.isEmpty())
        return QStringLiteral("English");
    // Each call reads and parses the file again.
    const QString rel = found_[std::min<qsizetype>(index, found_.size() - 1)];
    const QString name = languageNameOf(parseLanguage(readLanguageFile(languageFolder() + QLatin1Char('/') + rel)));
    if (!name.isEmpty())
        return name;
    // The path without its extension; a dot in a folder name is no extension.
    const qsizetype dot = rel.lastIndexOf(QLatin1Char('.'));
    // Example: "fr/French.lug" gives "fr/French"; "v1.2/French" has its only dot in the folder
    // part and is returned whole.
    return dot > rel.lastIndexOf(QLatin1Char('/')) ? rel.left(dot) : rel;
}

void LanguageManager::setCurrentLanguage(int index)
{
    if (index < -1)
        index = -1;
    // With no files found, any index becomes -1; with three files, 7 becomes 2.
    if (index >= found_.size())
        index = static_cast<int>(found_.size()) - 1;
    current_ = index;
}

void LanguageManager::LoadLanguage()
{
    // The built-in file is read from the program itself; the copy in the
    // temporary folder serves whoever wants to look at it.
    if (current_ < 0 || found_.isEmpty())
        table_ = parseLanguage(builtinLanguageBytes());
    else
        table_ = parseLanguage(readLanguageFile(languageFolder() + QLatin1Char('/') +
                                                found_[std::min<qsizetype>(current_, found_.size() - 1)]));
}

void LanguageManager::ReadLanguageSetting()
{
    QFile f(settingPath());
    if (!f.open(QIODevice::ReadOnly)) {
        setCurrentLanguage(-1);
        return;
    }
    // Only the first four bytes are used; a shorter file counts as English.
    const QByteArray b = f.read(4);
    if (b.size() != 4) {
        setCurrentLanguage(-1);
        return;
    }
    const auto u = static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
    // Bytes 02 00 00 00 give 2 and FF FF FF FF give -1; the result is then clamped like any other
    // index.
    setCurrentLanguage(static_cast<std::int32_t>(u));
}

bool LanguageManager::WriteLanguageSetting(QString* error) const
{
    // QSaveFile writes to a temporary file and replaces lan.set only on commit, so a failed write
    // leaves the old setting in place.
    QSaveFile f(settingPath());
    // The int32's two's-complement bytes, lowest first, the form ReadLanguageSetting decodes.
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(current_));
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    if (f.open(QIODevice::WriteOnly) && f.write(b, 4) == 4 && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace nx::language
