#include "TriggerPicture.h"

#include "ControlId.h"
#include "nx/dialogs/trigger/TriggerDiagram.h"

#include <QPainter>

namespace nx::dialogs::trigger {

TriggerPicture::TriggerPicture(int type, int resourceId, QWidget* parent) : QWidget(parent), type_(type)
{
    withId(this, 1019);
    setProperty(kResourceIdProperty, resourceId);
    setMinimumSize(160, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TriggerPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    nx::Surface surface(painter);
    paintTriggerDiagram(surface, nx::Rect{0, 0, width(), height()}, type_);
}

} // namespace nx::dialogs::trigger
