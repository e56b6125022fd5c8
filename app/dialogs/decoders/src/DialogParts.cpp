/*
 * Shared widget builders for the decoder dialogs: channel lists, lists of fixed entries and the
 * data-format entries. Channel lists are ordered by row, and channelOfRow and rowOfChannel convert
 * between a row and a channel number. Extra entries after the channels use their row as their
 * value in both directions.
 */
#include "nx/dialogs/decoders/DialogParts.h"

#include <nx/model/Channels.h>

namespace nx::dialogs {

QComboBox* channelList(int id, int channel, QWidget* parent, const QStringList& extra)
{
    auto* list = withId(new QComboBox(parent), id);
    for (int row = 0; row < kChannelCount; ++row) {
        list->addItem(QString::fromStdU16String(getSignalName(channelOfRow[static_cast<std::size_t>(row)])));
    }
    list->addItems(extra);
    // A valid channel selects its row. A value past the channels selects that extra entry
    // directly, so with kChannelCount 32 and one extra entry, 32 selects the extra. Any other
    // value leaves the first row selected.
    if (channel >= 0 && channel < kChannelCount) {
        list->setCurrentIndex(rowOfChannel[static_cast<std::size_t>(channel)]);
    } else if (channel >= kChannelCount && channel < list->count()) {
        list->setCurrentIndex(channel); // the entries past the channels
    }
    return list;
}

int channelOfList(const QComboBox* list)
{
    const int row = list->currentIndex();
    if (row < 0) {
        return -1;
    }
    // This is the inverse of channelList. Rows past the channels return the row itself, so the
    // extra entry at row 32 reads back as 32, and no selection gives -1.
    return row < kChannelCount ? channelOfRow[static_cast<std::size_t>(row)] : row;
}

QComboBox* fixedList(int id, const QStringList& entries, int index, QWidget* parent)
{
    auto* list = withId(new QComboBox(parent), id);
    list->addItems(entries);
    // Out-of-range indexes are ignored, and the first entry stays current because a QComboBox
    // selects its first item when items are added.
    if (index >= 0 && index < list->count()) {
        list->setCurrentIndex(index);
    }
    return list;
}

QStringList formatEntries()
{
    // Stored dataFormat values index this order: 0 ASCII, 1 Decimal, 2 Hex.
    return {QStringLiteral("ASCII"), QStringLiteral("Decimal"), QStringLiteral("Hex")};
}

} // namespace nx::dialogs
