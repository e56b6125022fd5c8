#pragma once
// Painting of the Bus Setup grid through the drawing surface.
#include "nx/bus/bus_grid_layout.h"

#include <nx/model/CNXSignal.h>

namespace nx::bus {

namespace colour {
inline constexpr nx::ColorRef background = 0x00FFFFFF;
inline constexpr nx::ColorRef header = 0x00808080;
inline constexpr nx::ColorRef text = 0x00000000;
inline constexpr nx::ColorRef line = 0x00C8C8C8;
inline constexpr nx::ColorRef cellA = 0x0000FFFF;  // yellow
inline constexpr nx::ColorRef cellB = 0x001E67E1;  // orange
inline constexpr nx::ColorRef member = 0x000000FF; // red
inline constexpr nx::ColorRef highlight = 0x00D77800; // the classic system highlight
} // namespace colour

struct BusGridInput {
    const CNXSignal* list = nullptr;
    int selected = -1;     // list index of the selected bus, -1 for none
    int first = 0;         // first grid row drawn
    nx::ColorRef highlight = colour::highlight;
    nx::Font font{QStringLiteral("Arial"), -11, 700};
};

// Paints the whole grid on `s` (width × height from 0, 0) and returns the
// layout its hit tests use.
BusGridLayout paintBusGrid(nx::Surface& s, int width, int height, const BusGridInput& input);

} // namespace nx::bus
