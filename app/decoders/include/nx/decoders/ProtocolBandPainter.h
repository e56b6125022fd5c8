#pragma once
// Draws the frames of a decoder-framework instance into a band: a box per
// frame in the instance's colour (the trouble colour when a flag reports a
// fault) with as much of "kind value flags" as fits, and, where frames are
// narrower than a few pixels, one block per run of them. Only the frames in
// view are visited: the first by binary search over their reach.
#include <nx/protocols/frame.h>
#include <nx/protocols/protocol.h>
#include <nx/surface.h>

#include <QtCore/QString>

#include <cstdint>
#include <span>
#include <vector>

namespace nx::decoders {

// The colour of frames with a flag that reports a fault.
inline constexpr nx::ColorRef kBandTroubleColor = nx::rgb(255, 0, 0);

// Frames narrower than this many pixels are merged into blocks.
inline constexpr int kMinBandFramePixels = 3;

// reach[i]: the last sample any of frames 0..i covers. Frames are in start
// order but may overlap (a stacked or summary frame over its parts), so the
// first frame in view is the first whose reach is at the left edge or after.
std::vector<std::uint32_t> frameReach(const nx::protocols::Frames& frames);

// The label texts of a frame, longest first: "kind value flags",
// "kind value", "value" (or "kind" for a frame without a value).
std::vector<QString> frameLabels(const nx::protocols::Protocol& protocol, const nx::protocols::Frames& frames,
                                 const nx::protocols::Frame& frame);

// Whether a frame is drawn in the trouble colour.
bool troubleFrame(const nx::protocols::Protocol& protocol, const nx::protocols::Frame& frame);

// Draws the frames in view. `centre` is the sample at the band's centre,
// `scale` pixels per sample, as the waveform rows use them.
void paintProtocolBand(nx::Surface& s, const nx::Rect& band, const nx::protocols::Protocol& protocol,
                       const nx::protocols::Frames& frames, std::span<const std::uint32_t> reach,
                       std::uint32_t centre, double scale, nx::ColorRef color);

// A message across the band (why the instance cannot decode, "Decoding...").
void paintBandMessage(nx::Surface& s, const nx::Rect& band, const QString& text, nx::ColorRef color);

} // namespace nx::decoders
