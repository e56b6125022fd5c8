#pragma once
// The measurement pane: one tab ("measurement") with the list of result
// lines of the registered view's CMeasure.
//
// The list is rewritten only when a line changed, keeping the selection and
// the top line, so a steady display does not flicker. Its context menu
// ("New", "Delete", "Property"; the last two need a selected line) posts
// the messages 1127, 1128 and 1129 with the selected index to the pane,
// which runs them on the registered CMeasure and refreshes at once.
//
// Hosting it: the view registers its CMeasure with registerMeasure(&m, view)
// (the view as owner: the pane forgets the measure when the owner goes),
// and its 500 ms timer calls refresh(m).
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CMeasure;
class QTabWidget;

// The list box of the pane.
class COutputList : public QListWidget {
    Q_OBJECT
public:
    enum Command : int { New = 32845, Delete = 32846, Property = 32847 };

    explicit COutputList(QWidget* pane, QWidget* parent = nullptr);

    // Index of the selected line, -1 when none.
    int selectedIndex() const;
    // The first line shown, -1 when empty.
    int topIndex() const;

    // The context menu at `globalPos`; posts the chosen command to the pane.
    void openMenu(const QPoint& globalPos);

protected:
    // The menu opens when the right button comes up, or from the keyboard.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QWidget> pane_;
};

class COutputWnd : public QWidget {
    Q_OBJECT
public:
    enum Message : int { NewMeasurement = 1127, DeleteMeasurement = 1128, MeasurementProperty = 1129 };

    explicit COutputWnd(QWidget* parent = nullptr);

    void registerMeasure(CMeasure* measure, QObject* owner);
    CMeasure* measure() const { return owner_ ? measure_ : nullptr; }

    // Refreshes `m`'s lines and shows them when `m` is the registered one.
    void refresh(CMeasure& m);
    // Brings the list box in line with `lines` (nothing happens when equal).
    void showLines(const std::vector<std::u16string>& lines);

    COutputList* list() const { return list_; }
    QTabWidget* tabs() const { return tabs_; }

    // Posts one of the three messages to the pane (what the context menu does).
    static void post(QWidget* pane, int message, std::intptr_t index);

protected:
    bool event(QEvent* event) override;

private:
    QTabWidget* tabs_;
    COutputList* list_;
    CMeasure* measure_ = nullptr;
    QPointer<QObject> owner_;
};
