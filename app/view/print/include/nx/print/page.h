#pragma once
// The printed page: the view's client area composed (caption, date, name
// column, waveforms) and scaled onto the paper keeping its aspect ratio.
// Printing, print preview and nxcli's PDF output draw it as vector graphics
// with real text (printPage with the content); the composed image serves
// the raster uses.
#include <nx/surface.h>

#include <QDate>

#include <functional>

class QImage;
class QPainter;

namespace nx::print {

// The area of the page the image goes to: the printable area moved in by 35
// on the left and 50 on the other sides (printer units).
nx::Rect printTarget(const nx::Rect& page);

// Where an image of `client` size lands inside `target`: at its top left,
// as wide as the target, as high as the client's aspect ratio makes it
// (truncated).
nx::Rect scaledDestination(const nx::Rect& target, int clientWidth, int clientHeight);

struct PageContent {
    QDate date;
    // The signal name pane's rows into the name column; empty when no pane
    // is attached to the view.
    std::function<void(nx::Surface&, const nx::Rect&)> names;
    // The view's frame into the waveform area.
    std::function<void(nx::Surface&, const nx::Rect&)> frame;
};

// Composes the page image into `s` over the client rectangle `c`: white,
// the caption "Velmora7316L" in the top left box, the date at the bottom
// right, the name column (button face) and the waveforms.
void composePage(nx::Surface& s, const nx::Rect& c, const PageContent& content);

// The composed image of a client area of width × height.
QImage composePageImage(int width, int height, const PageContent& content);

// Draws the composed image onto a page whose printable area is `page`.
void printPage(QPainter& painter, const nx::Rect& page, const QImage& composed);

// Draws the composition of a client area of width × height straight onto
// a page whose printable area is `page`, where the composed image would go:
// lines and fills as shapes, text as text, so a PDF stays small, sharp at
// any zoom and searchable.
void printPage(QPainter& painter, const nx::Rect& page, int width, int height, const PageContent& content);

} // namespace nx::print
