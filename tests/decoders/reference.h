#pragma once
// Plain decoders that look at every sample in turn, the reference the fast
// decoders are compared with.
#include <nx/decode/decoders.h>

namespace nx::decode::reference {

Frames i2c(Samples samples, const I2cSettings& settings);
Frames uart(Samples samples, const UartSettings& settings);
Frames spi(Samples samples, const SpiSettings& settings);

} // namespace nx::decode::reference
