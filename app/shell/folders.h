#pragma once
// The two folders the rest of the program uses for its files.
#include <QString>

namespace nx::shell {

// Folder of the executable, without a trailing separator.
QString ProgramFolder();

// The per-user data folder followed by "/Velmora7316L", created when
// missing; the program folder when that cannot be had.
QString AppDataFolder();

} // namespace nx::shell
