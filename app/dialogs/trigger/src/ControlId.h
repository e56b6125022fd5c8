#pragma once
// Numeric ids on the widgets of the trigger dialogs. The object name is the
// decimal id (a control's id, or a dialog's or page's resource id), so that
// TranslateDialog relabels every control by its id; labelled controls get
// their English text from the id.
#include "nx/dialogs/trigger/TriggerTexts.h"

#include <QWidget>

namespace nx::dialogs::trigger {

// The resource id of the bitmap a picture control shows.
inline constexpr char kResourceIdProperty[] = "resourceId";

template <class W>
W* withId(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A widget with a caption (label, box, button, group) named by its id.
template <class W>
W* captioned(int id, QWidget* parent)
{
    auto* w = new W(englishText(id), parent);
    return withId(w, id);
}

} // namespace nx::dialogs::trigger
