#pragma once
// The language state of the main frame: the built-in English file, the
// language files found beside the program, the current choice (kept in
// lan.set between runs) and the loaded table. GUI-free: relabelling menus
// and dialogs is done by the shell from the table.
#include "nx/language/LanguageTable.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace nx::language {

struct LanguageFolders {
    QString program; // holds the folder "language"
    QString temp;    // receives default.lug
    QString appData; // holds lan.set
};

class LanguageManager {
public:
    explicit LanguageManager(LanguageFolders folders);

    // Writes the built-in file to <temp>/default.lug, replacing what was
    // there, and remembers the path. False when it could not be written.
    bool ExtractBuiltinLanguage();
    // Fills the found files from <program>/language. `warn` is called with
    // the message when the folder ring overflows.
    void FindLanguageFiles(const std::function<void(const QString&)>& warn = {});
    // "English" for -1; else key 8888 of that file, or its relative path
    // without the extension. An index beyond the files is the last file.
    QString LanguageName(int index) const;
    // Reads the current language's file into the table.
    void LoadLanguage();
    // Text of string id `id` in the table; empty when it has none.
    QString LanguageText(long long id) const { return table_.text(id); }

    // The current language: -1 for English, else an index into the files.
    // Values below -1 become -1; values beyond the files become the last
    // file (-1 when there is none).
    void setCurrentLanguage(int index);
    int currentLanguage() const { return current_; }

    // lan.set: 4 bytes, the current language as a little-endian int32.
    void ReadLanguageSetting();
    // False with the system's error text in *error when it cannot be written.
    bool WriteLanguageSetting(QString* error = nullptr) const;

    const LanguageTable& table() const { return table_; }
    const QStringList& foundFiles() const { return found_; }
    const QString& builtinPath() const { return builtinPath_; }
    QString languageFolder() const;
    QString settingPath() const;

private:
    LanguageFolders folders_;
    int current_ = -1;
    LanguageTable table_;
    QStringList found_;
    QString builtinPath_;
};

} // namespace nx::language
