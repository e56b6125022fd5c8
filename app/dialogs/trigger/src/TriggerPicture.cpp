#include "TriggerPicture.h"

#include "ControlId.h"
#include "nx/dialogs/trigger/TriggerDiagram.h"

#include <QPainter>

namespace nx::dialogs::trigger {

TriggerPicture::TriggerPicture(int type, int resourceId, QWidget* parent) : QWidget(parent), type_(type)
{
    withId(this, 1019);
    setProperty(kResourceIdProperty, resourceId);
    setMinimumSize(200, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TriggerPicture::paintEvent(QPaintEvent*)
{
    // The largest 5:3 rectangle that fits, centred: the pictures keep their
    // proportions and are drawn for the size they get.
    int w = width(), h = height();
    if (w * 3 > h * 5)
        w = h * 5 / 3;
    else
        h = w * 3 / 5;
    const int left = (width() - w) / 2, top = (height() - h) / 2;
    QPainter painter(this);
    nx::Surface surface(painter);
    paintTriggerDiagram(surface, nx::Rect{left, top, left + w, top + h}, type_);
}

} // namespace nx::dialogs::trigger
