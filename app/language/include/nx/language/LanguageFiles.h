#pragma once
// The search for language files (*.lug) under the language folder.
#include <QString>
#include <QStringList>

namespace nx::language {

// Folders waiting to be searched are kept in a ring of this many entries.
constexpr int kFolderRing = 4160;

struct FoundLanguageFiles {
    QStringList files;     // paths relative to the language folder, '/'-separated
    bool ringFull = false; // the search stopped: too many folders waiting
};

// Breadth first from `languageFolder`: folder by folder, entries in name
// order; a file counts when the last three characters of its name are "lug"
// in any case. A folder reached twice (through a link) is searched once.
FoundLanguageFiles findLanguageFiles(const QString& languageFolder, int ringSize = kFolderRing);

// Shown when the ring is full.
inline const char* tooManyFoldersMessage() { return "Too more folders in the same path!"; }

} // namespace nx::language
