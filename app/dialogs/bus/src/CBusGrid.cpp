/*
 * Draws the Bus Setup grid into an offscreen image and copies it onto the widget, reading the
 * dialog's list, selection and first row through references at each paint. It keeps the layout the
 * paint returned so hit tests use the geometry actually on screen. Left presses and double-clicks
 * leave as signals in widget coordinates.
 */
#include "nx/bus/CBusGrid.h"

#include "nx/bus/bus_grid_paint.h"

#include <nx/surface_ratio.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

CBusGrid::CBusGrid(const CNXSignal& list, const int& selected, const int& first, QWidget* parent)
    : QWidget(parent), list_(list), selected_(selected), first_(first)
{
    // Every paint covers the whole widget with the offscreen image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("1105"));
}

nx::bus::BusGridLayout CBusGrid::gridLayout() const
{
    // The cached layout holds only while the size is unchanged; after a resize that has not been
    // painted yet, it is recomputed from the current size.
    if (hasPainted_ && painted_.width == width() && painted_.height == height())
        return painted_;
    return nx::bus::layoutBusGrid(width(), height());
}

void CBusGrid::paintEvent(QPaintEvent*)
{
    nx::fitRatioImage(offscreen_, width(), height(), devicePixelRatioF()); // sharp on high-density screens
    {
        nx::Surface s(offscreen_);
        nx::bus::BusGridInput in;
        in.list = &list_;
        in.selected = selected_;
        in.first = first_;
        const QColor h = palette().color(QPalette::Active, QPalette::Highlight);
        in.highlight = nx::rgb(h.red(), h.green(), h.blue());
        // Takes the font's pixel size, or the resolved one when the font is set in points, at
        // least 9, stored negative like the -11 default.
        in.font.height = -std::max(9, font().pixelSize() > 0 ? font().pixelSize() : fontInfo().pixelSize());
        painted_ = nx::bus::paintBusGrid(s, width(), height(), in);
        hasPainted_ = true;
    }
    QPainter p(this);
    p.drawImage(0, 0, offscreen_);
}

void CBusGrid::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit pressed(e->position().toPoint());
    // Accepted for every button, so presses do not also reach the dialog's own mousePressEvent.
    e->accept();
}

void CBusGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked(e->position().toPoint());
    e->accept();
}
