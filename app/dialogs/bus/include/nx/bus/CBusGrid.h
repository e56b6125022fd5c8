#pragma once
// The grid control of Bus Setup (control 1105): paints the dialog's bus
// list through paintBusGrid and reports mouse presses and double-clicks in
// grid coordinates; the dialog decides what they do.
#include "nx/bus/bus_grid_layout.h"

#include <nx/model/CNXSignal.h>

#include <QtWidgets/QWidget>

class CBusGrid : public QWidget {
    Q_OBJECT
public:
    // `list`, `selected` and `first` belong to the dialog and outlive the grid.
    CBusGrid(const CNXSignal& list, const int& selected, const int& first, QWidget* parent = nullptr);

    // The layout of the last paint (computed from the size before the first).
    nx::bus::BusGridLayout gridLayout() const;

signals:
    void pressed(QPoint pos);
    void doubleClicked(QPoint pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    const CNXSignal& list_;
    const int& selected_;
    const int& first_;
    QImage offscreen_;
    nx::bus::BusGridLayout painted_;
    bool hasPainted_ = false;
};
