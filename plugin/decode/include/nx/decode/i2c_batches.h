#pragma once
// I2C frames handed on in batches while the decode runs, for a caller that
// copies them into a list of its own: no list of all of them in between.
#include <nx/decode/decoders.h>

#include <functional>

namespace nx::decode {

// The frames decodeI2c returns, in order, a few thousand at a time: `take`
// sees each batch once (the batch is emptied after it returns).
void decodeI2cInBatches(Samples samples, const I2cSettings& settings, DecodeControl control,
                        const std::function<void(const Frames&)>& take);

} // namespace nx::decode
