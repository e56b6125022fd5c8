#pragma once
// Texts of the main frame's status bar.
#include <QDateTime>
#include <QString>

namespace nx::shell {

// "dd-mm-yyyy  hh:mm", as the date-time pane shows it.
QString formatStatusDateTime(const QDateTime& t);

// Fetch progress in the status bar: 0..50.
int fetchProgress(unsigned wordsReceived, unsigned depth);

} // namespace nx::shell
