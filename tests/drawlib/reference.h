#pragma once
// Plain, literal versions of the drawing algorithms, drawn through the same
// surface, to compare the library against on random data.
#include "QZDisplayDll.h"

#include <nx/surface.h>

#include <cstdint>
#include <string>

namespace ref {

std::uint32_t busData(std::uint32_t word, std::uint32_t mask);
std::string cellText(std::uint32_t value, int members, int format);

void squareSignal(nx::Surface& s, const RECT& r, nx::ColorRef color, const std::uint32_t* samples,
                  std::uint32_t count, std::uint32_t centre, double step, std::uint32_t bit);
void busCells(nx::Surface& s, const RECT& r, nx::ColorRef color, const std::uint32_t* samples,
              std::uint32_t count, std::uint32_t centre, double step, std::uint32_t mask, int format);

} // namespace ref
