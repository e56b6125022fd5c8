#pragma once
// The decoded-packet table as a Qt table model: the rows of one PacketTable
// that match the search text (found by the pane), each cell the table's own
// text. Rows are
// looked up, never stored as items, so a table of millions of frames costs
// one index a shown row.
#include <nx/decoders/PacketTable.h>

#include <QAbstractTableModel>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace nx::decoders {

class PacketModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PacketModel(QObject* parent = nullptr);

    // Shows `table` with values in `format` (kLineFormat or one
    // nx::decode::ValueFormat): every row for an empty `search`, else
    // `rows`, the rows PacketTable::find gave for it.
    void show(std::shared_ptr<const PacketTable> table, const QString& search, int format,
              std::vector<std::uint32_t> rows = {});
    const std::shared_ptr<const PacketTable>& table() const { return table_; }
    QString search() const { return search_; }
    int format() const { return format_; }

    // Frames in the whole table, and shown.
    std::size_t frameCount() const;
    // The first sample of the frame in shown row `row`.
    std::uint32_t sampleAt(int row) const;
    // The shown row of the first frame starting at or after `sample`; -1 when none.
    int rowAtOrAfter(std::uint32_t sample) const;

    // A frame as the user knows it across tables: its decoder, its line and
    // its first sample.
    struct FrameKey {
        std::string decoder;
        DecoderRole role = DecoderRole::None;
        std::uint32_t start = 0;
        bool operator==(const FrameKey&) const = default;
    };
    FrameKey keyAt(int row) const;
    // The shown row of that frame; -1 when the table does not show it.
    int rowOf(const FrameKey& key) const;

    // The shown rows as CSV, with the texts the table shows.
    bool writeCsv(std::ostream& out) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::size_t tableRow(int row) const;

    std::shared_ptr<const PacketTable> table_;
    QString search_;
    int format_ = kLineFormat;
    bool filtered_ = false;
    std::vector<std::uint32_t> rows_; // the shown rows when filtered
};

} // namespace nx::decoders
