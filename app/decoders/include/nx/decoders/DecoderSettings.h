#pragma once
// The three decoder settings objects of a document.
#include "nx/decoders/CPlugIIC.h"
#include "nx/decoders/CPlugSPI.h"
#include "nx/decoders/CPlugUART.h"

namespace nx::decoders {

enum class DecoderKind { I2c, Uart, Spi };

struct DecoderSettings {
    CPlugIIC iic;
    CPlugUART uart;
    CPlugSPI spi;
};

} // namespace nx::decoders
