/*
 * Presents a shared packet table as a flat Qt table, either whole or through a list of table row
 * indices used only while a search text is set. show() swaps table, search, format and row list
 * inside one model reset, and every per-row accessor maps a view row to a table row through
 * tableRow. rowAtOrAfter binary-searches view rows by start sample, so it holds only if start
 * samples never decrease down the view. rowOf builds on it to find a frame by decoder, role and
 * start, and writeCsv exports the same filtered view.
 */
#include "nx/decoders/PacketModel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <limits>

namespace nx::decoders {

PacketModel::PacketModel(QObject* parent) : QAbstractTableModel(parent) {}

void PacketModel::show(std::shared_ptr<const PacketTable> table, const QString& search, int format,
                       std::vector<std::uint32_t> rows)
{
    beginResetModel();
    table_ = std::move(table);
    search_ = search;
    format_ = format;
    // The filter is on only with a table and a non-empty search; with an empty search any passed
    // rows are discarded and every table row shows.
    filtered_ = table_ && !search_.isEmpty();
    rows_ = filtered_ ? std::move(rows) : std::vector<std::uint32_t>{};
    endResetModel();
}

std::size_t PacketModel::frameCount() const
{
    return table_ ? table_->size() : 0;
}

std::size_t PacketModel::tableRow(int row) const
{
    // Precondition: 0 <= row < rowCount(); rows_ is indexed unchecked.
    return filtered_ ? rows_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

std::uint32_t PacketModel::sampleAt(int row) const
{
    // Needs a table; rowAtOrAfter only calls it for rows below rowCount(), which is 0 without one.
    return table_->start(tableRow(row));
}

int PacketModel::rowAtOrAfter(std::uint32_t sample) const
{
    // Example: starts 10,20,20,30 and sample 20: mid 2 gives hi 2, mid 1 gives hi 1, mid 0 (10 <
    // 20) gives lo 1, so row 1 is the first start >= 20; sample 31 ends at lo 4 == rowCount() and
    // gives -1.
    int lo = 0;
    int hi = rowCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (sampleAt(mid) < sample)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < rowCount() ? lo : -1;
}

PacketModel::FrameKey PacketModel::keyAt(int row) const
{
    const std::size_t r = tableRow(row);
    const PacketLine& line = table_->line(r);
    return {line.decoder, line.role, table_->start(r)};
}

int PacketModel::rowOf(const FrameKey& key) const
{
    const int rows = rowCount();
    // Several frames can share a start sample, so the scan walks every row with that start and
    // lets decoder and role pick one; -1 if none matches.
    for (int row = rowAtOrAfter(key.start); row >= 0 && row < rows && sampleAt(row) == key.start; ++row) {
        if (keyAt(row) == key)
            return row;
    }
    return -1;
}

bool PacketModel::writeCsv(std::ostream& out) const
{
    // Without a table an empty table is written, so callers get the same export path with nothing
    // shown.
    if (!table_)
        return writePacketCsv(out, PacketTable{}, nullptr, format_);
    return writePacketCsv(out, *table_, filtered_ ? &rows_ : nullptr, format_);
}

int PacketModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table_)
        return 0;
    const std::size_t n = filtered_ ? rows_.size() : table_->size();
    // Qt counts rows in int, so larger tables are capped at INT_MAX rows.
    return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

int PacketModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kPacketColumns;
}

QVariant PacketModel::data(const QModelIndex& index, int role) const
{
    if (!table_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const std::size_t row = tableRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(table_->text(row, index.column(), format_));
    case Qt::TextAlignmentRole:
        // Time and sample columns are right-aligned so their digits line up; all others are
        // left-aligned.
        if (index.column() == kTimeColumn || index.column() == kSampleColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Rows flagged by trouble() get red text; others keep the view's default colour.
        if (table_->trouble(row))
            return QBrush(QColor(0xC0, 0x00, 0x00));
        return {};
    default:
        return {};
    }
}

QVariant PacketModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers get a title; the vertical header shows nothing.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return QString::fromLatin1(packetColumnTitle(section));
}

} // namespace nx::decoders
