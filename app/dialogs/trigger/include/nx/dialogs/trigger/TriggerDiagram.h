#pragma once
// The small pictures of the eight trigger types, drawn as lines and shapes
// scaled to the rectangle they are given, so they are sharp at any size.
#include <nx/surface.h>

namespace nx::dialogs::trigger {

// Colours of the pictures.
inline constexpr nx::ColorRef kDiagramBackground = nx::rgb(255, 255, 255);
inline constexpr nx::ColorRef kDiagramSignal = nx::rgb(0, 128, 0);
inline constexpr nx::ColorRef kDiagramBus = nx::rgb(0, 0, 192);
inline constexpr nx::ColorRef kDiagramTrigger = nx::rgb(220, 0, 0);
inline constexpr nx::ColorRef kDiagramHighlight = nx::rgb(255, 240, 150);

// Draws the picture of trigger type 0..7 into `r`; another type gets the
// background only. Restores everything it selects.
void paintTriggerDiagram(nx::Surface& s, const nx::Rect& r, int type);

} // namespace nx::dialogs::trigger
