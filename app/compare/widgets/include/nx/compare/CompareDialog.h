#pragma once
// File > Compare With...: the capture to compare the shown one against (a
// file, or one of the captures kept in memory), how the two line up (on the trigger, on the first sample, or with an
// offset in samples) and how far an edge may move; below, what the compare
// found: per channel the number of differing samples and the first
// difference, then the decoded frames present in only one of the two. A click
// on a row asks for the view to be centred there (a sample of the shown
// capture).
#include <nx/compare/CaptureCompare.h>

#include <QDialog>

#include <cstdint>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace nx::compare {

// A decoded frame found in only one capture, as a row lists it.
struct FrameRow {
    bool inShown = true;      // in the shown capture (else only in the other)
    std::uint64_t sample = 0; // where it starts, as a sample of the shown capture
    QString text;             // decoder, kind and value
};

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompareDialog(QWidget* parent = nullptr);

    QString path() const;
    void setPath(const QString& path);
    // The captures kept in memory that can be chosen instead of a file:
    // serial and how the list names it. The one chosen stays chosen while
    // it is listed.
    void setHistory(const std::vector<std::pair<std::uint64_t, QString>>& entries);
    // The kept capture chosen; 0: the file.
    std::uint64_t historySerial() const;
    // The alignment chosen; invalid (nullopt-like: ok false) when the offset
    // box does not hold a whole number.
    Alignment alignment(bool* ok = nullptr) const;
    std::uint64_t tolerance() const;

    // What a compare found; the list is emptied first.
    void showResult(const Result& result, const std::vector<FrameRow>& frames);
    // A message instead of a result (a file that cannot be read, ...).
    void showMessage(const QString& text);
    QString message() const;
    QTableWidget* table() const { return table_; }

    // The text a row shows for channel `channel` (A0, B0, A1, ...).
    static QString channelLabel(int channel);

    // Takes every text again from the language of the window it belongs to
    // (done each time the dialog is shown, and by the window when its
    // language changes).
    void retranslate();

signals:
    void compareRequested();
    void sampleChosen(quint64 sample);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString text(int id, const char* english) const;
    void browse();
    void alignmentChanged();
    void fitColumns();
    void sourceChanged();

    QComboBox* source_;
    QLineEdit* path_;
    QPushButton* browse_;
    QComboBox* align_;
    QLineEdit* offset_;
    QSpinBox* tolerance_;
    QPushButton* compare_;
    QPushButton* close_;
    QLabel* formLabels_[5];
    QLabel* message_;
    QTableWidget* table_;
    std::vector<std::uint64_t> rowSamples_;
};

} // namespace nx::compare
