#pragma once
// Bus Setup (resource 330): the user buses of a private copy of the bus list
// as rows of a grid whose 32 columns are the channels. "Add", "Delete",
// header and cell clicks, renaming in place; "OK" checks the list and closes.
//
// Renaming: a double-click in the name column opens the popup on the
// selected bus. Enter, or any click in the dialog (grid or button) while the
// popup shows, writes its text into that bus; Escape drops it.
//
// Enter presses the focused button; with the focus in the grid (where it
// is when the dialog opens) it presses OK.
#include <nx/model/CNXSignal.h>

#include <QtWidgets/QDialog>

class CBusGrid;
class CNXDoc;
class CPopupDialog;
class QPushButton;
class QScrollBar;

class CDlgBus : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBus(const CNXSignal& buses, QWidget* parent = nullptr);
    ~CDlgBus() override;

    const CNXSignal& buses() const { return list_; }
    int selectedRow() const { return selected_; } // list index, -1 for none
    int firstVisibleRow() const { return first_; } // grid row

    CBusGrid* grid() const { return grid_; }
    QScrollBar* scrollBar() const { return scroll_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The rename popup, null until the first rename.
    CPopupDialog* popup() const { return popup_; }

    void accept() override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void onAdd();
    void onDelete();
    void onGridPressed(QPoint pos);
    void onGridDoubleClicked(QPoint pos);
    void openRename(QPoint gridPos);
    void commitRename();
    void dropRename();
    void updateScrollBar();
    void showSelection();
    void refresh();

    CNXSignal list_;
    int selected_ = 0;
    int first_ = 0;
    int renameId_ = -1; // id of the bus the open popup renames
    CBusGrid* grid_;
    QScrollBar* scroll_;
    QPushButton* add_;
    QPushButton* delete_;
    QPushButton* ok_;
    QPushButton* cancel_;
    CPopupDialog* popup_ = nullptr;
};

// Bus Setup on the document: edits a copy of displayedBuses; on OK the copy
// becomes pendingBuses and Apply Bus List is queued. True on OK.
bool runBusSetup(CNXDoc& doc, QWidget* parent);
