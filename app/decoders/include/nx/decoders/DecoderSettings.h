#pragma once
// The decoder settings of a document: the I2C, UART and SPI decoders, and
// the switched-on instances of the decoder framework's protocols.
#include "nx/decoders/CPlugIIC.h"
#include "nx/decoders/CPlugSPI.h"
#include "nx/decoders/CPlugUART.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nx::decoders {

enum class DecoderKind { I2c, Uart, Spi };

// One instance of a framework protocol, in its text form
// ("can:rx=A0,bitrate=500000,name=CAN"), with its band colour.
struct ProtocolDecoderSetting {
    std::string spec;
    std::uint32_t color = 0x0000FF00; // 0x00BBGGRR
    bool enabled = true;

    bool operator==(const ProtocolDecoderSetting&) const = default;
};

struct DecoderSettings {
    CPlugIIC iic;
    CPlugUART uart;
    CPlugSPI spi;
    std::vector<ProtocolDecoderSetting> protocols; // in the Plug-in Manager's order
};

} // namespace nx::decoders
