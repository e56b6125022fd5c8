#pragma once
// Numeric control ids on the widgets of the trigger dialogs. The object name
// is the decimal id and the property "controlId" holds the number, so that a
// language file can relabel every control by its id; labelled controls get
// their text from the id.
#include "nx/dialogs/trigger/TriggerTexts.h"

#include <QWidget>

namespace nx::dialogs::trigger {

inline constexpr char kControlIdProperty[] = "controlId";
inline constexpr char kResourceIdProperty[] = "resourceId";

template <class W>
W* withId(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

// A widget with a caption (label, box, button, group) named by its id.
template <class W>
W* captioned(int id, QWidget* parent)
{
    auto* w = new W(triggerText(id), parent);
    return withId(w, id);
}

} // namespace nx::dialogs::trigger
