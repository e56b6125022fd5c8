#pragma once
// Setup > Auto Save...: on or off, the folder, every capture or only those a
// "Stop when" expression matched, and a limit by number of files or total
// size (MiB) beyond which the oldest files auto-saving wrote are deleted;
// also the memory the capture history may hold (MiB, at most a cap: half of
// the machine's memory).
#include <nx/history/AutoSaver.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace nx::history {

class AutoSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit AutoSaveDialog(QWidget* parent = nullptr);

    void setSettings(const AutoSaveSettings& settings);
    AutoSaveSettings settings() const;
    // A message of the last stop (a full disk, say), shown under the fields.
    void setStatus(const QString& text);
    // The history budget shown, in bytes, and its cap; budget() in bytes.
    void setBudget(std::uint64_t bytes, std::uint64_t cap);
    std::uint64_t budget() const;

private:
    void refresh();
    void browse();
    QString text(int id, const char* english) const;

    QCheckBox* enabled_;
    QLineEdit* folder_;
    QRadioButton* every_;
    QRadioButton* matching_;
    QComboBox* limit_;
    QSpinBox* limitValue_;
    QSpinBox* budget_;
    QLabel* budgetCap_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
};

} // namespace nx::history
