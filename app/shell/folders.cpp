/*
 * Gives the program's two file folders: the executable's own folder, and a per-user data folder
 * created on first use, with the executable's folder as the fallback.
 */
#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace nx::shell {

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString AppDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return ProgramFolder();
    const QString path = base + QStringLiteral("/Velmora7316L");
    if (!QDir().mkpath(path))
        return ProgramFolder();
    return path;
}

} // namespace nx::shell
