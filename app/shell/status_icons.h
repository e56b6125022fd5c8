#pragma once
#include <QPixmap>

namespace nx::shell {
// The status bar's connection icons: instrument connected / absent.
QPixmap connectedIcon();
QPixmap absentIcon();
} // namespace nx::shell
