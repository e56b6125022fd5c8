/*
 * Formats the status bar's date and time and scales fetch progress to 0..50.
 */
#include "status_texts.h"

namespace nx::shell {

QString formatStatusDateTime(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%02d-%02d-%4d  %02d:%02d", d.day(), d.month(), d.year(), h.hour(),
                             h.minute());
}

int fetchProgress(unsigned wordsReceived, unsigned depth)
{
    if (depth == 0)
        return 0;
    // For example, 300 words of 1200 give 12.5, truncated to 12; more words than the depth clamp
    // at 50.
    const double p = static_cast<double>(wordsReceived) / depth * 50.0;
    return p >= 50.0 ? 50 : static_cast<int>(p);
}

} // namespace nx::shell
