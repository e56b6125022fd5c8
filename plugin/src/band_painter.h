#pragma once
// Draws decoded frames into a band: a cell per word with its parts in their
// colours and its value as text where it fits, a bar per I2C condition, and,
// where frames are narrower than a few pixels, one block per run of them.
// Only the frames in view are visited: the first by binary search, runs of
// narrow ones by jumps.
#include <nx/decode/frame.h>
#include <nx/surface.h>

#include <QtCore/QString>

#include <cstdint>

namespace nx::plugin {

enum class BandKind { I2c, Uart, Spi };

struct BandStyle {
    BandKind kind = BandKind::Spi;
    nx::ColorRef data = 0x0000FF00;
    nx::ColorRef start = 0x0000FFFF;
    nx::ColorRef stop = 0x000000FF;
    nx::ColorRef ack = 0x00FFFFFF;    // I2C acknowledge; UART parity
    nx::ColorRef rw = 0x00FFFF00;     // I2C R/W
    int format = 2;                   // 0 ASCII, 1 decimal, 2 hex
    int bits = 8;                     // word length, for hex digits
};

// Frames narrower than this many pixels are merged into blocks.
inline constexpr int kMinFramePixels = 3;

// The text of a value in a format: ASCII (printable characters as they
// are, \r \n \t, others as \xNN), decimal, or hex with as many digits as the
// word length needs.
QString valueText(std::uint32_t value, int format, int bits);

void drawBand(nx::Surface& s, const nx::Rect& band, const nx::decode::Frames& frames,
              std::uint32_t centre, double scale, const BandStyle& style);

} // namespace nx::plugin
