#pragma once
// The recently opened or saved capture files, newest first, kept in the
// settings under "RecentCaptures"; and the File menu's "Recent Captures"
// submenu built from them each time it opens.
#include <QStringList>

class CMainFrame;

namespace nx::shell {

QStringList recentCaptures();
// Puts `path` first (once), keeping at most kRecentCaptures entries.
void addRecentCapture(const QString& path);
void removeRecentCapture(const QString& path);

// Rebuilds the submenu holding the RecentCaptureFirst item whenever it is
// about to show: "&1 path", ... or a disabled "(Empty)". An entry opens its
// file in the active document.
void installRecentCaptureMenu(CMainFrame& frame);

} // namespace nx::shell
