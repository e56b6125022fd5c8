/*
 * Walks the language folder breadth first with a queue of relative folder paths, listing each
 * folder's entries by name without regard to case and collecting files whose names end in "lug".
 * The canonical path of every queued folder is kept, so a folder reached again through a link is
 * skipped.
 */
#include "nx/language/LanguageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <deque>

namespace nx::language {

FoundLanguageFiles findLanguageFiles(const QString& languageFolder, int ringSize)
{
    FoundLanguageFiles found;
    QString root = languageFolder;
    // Trailing separators are dropped so relative paths join with a single '/'; a lone "/" is
    // kept.
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))))
        root.chop(1);
    if (!QFileInfo(root).isDir())
        return found;

    // Relative paths of the folders waiting; "" is the language folder.
    std::deque<QString> ring{QString()};
    // The root counts as seen, so a link back to it is never queued.
    QSet<QString> seen{QFileInfo(root).canonicalFilePath()};
    while (!ring.empty()) {
        const QString folder = ring.front();
        ring.pop_front();
        const QDir dir(folder.isEmpty() ? root : root + QLatin1Char('/') + folder);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& e : entries) {
            const QString rel = folder.isEmpty() ? e.fileName() : folder + QLatin1Char('/') + e.fileName();
            if (e.isDir()) {
                // A link back up the tree would otherwise be searched forever.
                if (seen.contains(e.canonicalFilePath()))
                    continue;
                // The limit is checked only when a new folder would be queued; the search then
                // stops at once and returns the files found so far with ringFull set.
                if (static_cast<int>(ring.size()) >= ringSize) {
                    found.ringFull = true;
                    return found;
                }
                seen.insert(e.canonicalFilePath());
                ring.push_back(rel);
            } else if (e.fileName().right(3).compare(QLatin1String("lug"), Qt::CaseInsensitive) == 0) {
                found.files.append(rel);
            }
        }
    }
    return found;
}

} // namespace nx::language
