#pragma once
// The decoded-packet pane: a search box, the value format, "Export CSV..."
// and the table of every decoded frame of the active document's switched-on
// decoders. The search box takes plain words (any cell containing them) or
// a filter expression (docs/filter.md). Clicking a row (or moving to it with the keys) asks for the
// view to be centred on the frame; Ctrl+C copies the selected rows.
#include <nx/decoders/PacketDecoder.h>

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace nx::decoders {

class PacketModel;

class CPacketPane : public QWidget {
    Q_OBJECT
public:
    explicit CPacketPane(QWidget* parent = nullptr);
    ~CPacketPane() override;

    // The result to show: a table, or none (no capture), with the lines
    // that could not be decoded.
    void showResult(const PacketResult& result);
    // A decode is under way: the status says so; the table stays. While a
    // long decode (a user's script) runs, the status shows how far it got
    // and "Cancel" stops it; the table then names the decoder stopped.
    void showDecoding();
    // Forgets the table (the document it came from went).
    void clear();

    // Writes what the table shows to `path`; false, with a message box,
    // when it cannot be written.
    bool exportCsvTo(const QString& path);

    PacketModel* model() const { return model_; }
    QTableView* table() const { return view_; }
    QLineEdit* searchBox() const { return search_; }
    QComboBox* formatBox() const { return format_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString statusText() const;

signals:
    void frameChosen(quint32 sample);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the table with the search and format chosen; a search runs on
    // a worker (a table may hold millions of frames) and its rows are shown
    // when it is done, unless a newer one has started.
    void refresh();
    void present(std::shared_ptr<const PacketTable> table, const QString& search, int format,
                 std::vector<std::uint32_t> rows, const QString& filterError = {});
    void stopSearching();
    int chosenFormat() const;
    void copySelection();
    void updateStatus();
    void exportCsv();

    PacketModel* model_;
    QLineEdit* search_;
    QComboBox* format_;
    QPushButton* export_;
    QLabel* status_;
    QPushButton* cancel_;
    QTableView* view_;
    QTimer* searchTimer_;
    QTimer* progressTimer_; // reads a long decode's progress while decoding
    std::vector<std::string> problems_;
    std::shared_ptr<const PacketTable> table_; // the latest table received
    std::weak_ptr<const std::uint32_t[]> samples_; // its capture, for pulse conditions
    std::uint32_t sampleCount_ = 0;
    std::int32_t rateIndex_ = 0;
    std::uint32_t triggerSample_ = 0;
    QString filterError_; // what is wrong with the expression in the search box
    std::atomic<bool> stopSearch_{false};
    unsigned searchGeneration_ = 0;
    bool searching_ = false;
    std::thread searcher_;
    bool decoding_ = false;
    bool hasCapture_ = false;
    bool resetting_ = false;
};

} // namespace nx::decoders
