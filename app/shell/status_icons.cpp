#include "status_icons.h"

#include <QBitmap>
#include <QPainter>

namespace nx::shell {

namespace {
// A small plug: body, two pins and a lead. Drawn on magenta, which is then
// made transparent, as the bitmaps of the status bar are.
QPixmap plug(QColor body, bool crossed)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    {
        QPainter p(&img);
        p.fillRect(4, 5, 8, 7, body);
        p.fillRect(5, 2, 2, 3, QColor(90, 90, 90));
        p.fillRect(9, 2, 2, 3, QColor(90, 90, 90));
        p.fillRect(7, 12, 2, 4, QColor(60, 60, 60));
        if (crossed) {
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(2, 2, 14, 14);
        }
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setMask(pm.createMaskFromColor(QColor(255, 0, 255)));
    return pm;
}
} // namespace

QPixmap connectedIcon() { return plug(QColor(40, 170, 60), false); }
QPixmap absentIcon() { return plug(QColor(150, 150, 150), true); }

} // namespace nx::shell
