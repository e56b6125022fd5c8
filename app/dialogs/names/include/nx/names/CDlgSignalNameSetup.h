#pragma once
// Signal Name Setup (resource 329): a report list of the 32 channels (label
// and working name, rows A0..A15, B0..B15), the selected channel's label and
// its name field. Changing rows stores the field into the row left; "OK"
// stores it and writes all 32 names into signalNames; closing any other way
// changes nothing. The field takes at most 63 UTF-16 code units.
#include <nx/setup/signal_name_edit.h>

#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgSignalNameSetup : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSignalNameSetup(QWidget* parent = nullptr);

    QLabel* channelLabel() const { return label_; }
    QLineEdit* nameField() const { return field_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }
    const nx::setup::SignalNameEdit& names() const { return edit_; }

    void accept() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void onSelectionChanged();
    void showRow(int row);

    nx::setup::SignalNameEdit edit_;
    QLabel* label_;
    QLineEdit* field_;
    QTreeWidget* list_;
    QPushButton* ok_;
};

// Runs the dialog; true when it ended with OK (signalNames then changed).
bool runSignalNameSetup(QWidget* parent);
