#pragma once
// Several data lines of one SPI bus (MOSI and MISO, say) decoded in one walk
// over the capture instead of one walk each.
#include <nx/decode/decoders.h>

#include <span>
#include <vector>

namespace nx::decode {

// For each of `dataChannels`, in the order given, the frames decodeSpi
// returns for `settings` with that channel as its data line (nothing for a
// line those settings cannot decode).
std::vector<Frames> decodeSpiLines(Samples samples, const SpiSettings& settings, std::span<const int> dataChannels,
                                   DecodeControl control = {});

} // namespace nx::decode
