#pragma once
// Setup > Auto Save...: on or off, the folder, every capture or only those a
// "Stop when" expression matched, and a limit by number of files or total
// size (MiB) beyond which the oldest files auto-saving wrote are deleted.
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

private:
    void refresh();
    void browse();

    QCheckBox* enabled_;
    QLineEdit* folder_;
    QRadioButton* every_;
    QRadioButton* matching_;
    QComboBox* limit_;
    QSpinBox* limitValue_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
};

} // namespace nx::history
