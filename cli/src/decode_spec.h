#pragma once
// The decoders of `nxcli decode`, as given on the command line:
//   --i2c SCL,SDA
//   --uart CH,BAUD[,BITS[,PARITY[,STOP[,lsb|msb[,inverted]]]]]
//   --spi CLK,MOSI,MISO,CS|none[,MODE[,BITS[,lsb|msb[,cs-high]]]]
//   --decoder NAME:KEY=VALUE,...   a protocol of the decoder framework
// Channels are labels (A0..A15, B0..B15); MOSI or MISO may be `none`.
#include <nx/decode/decoders.h>
#include <nx/protocols/instance.h>

#include <string>
#include <vector>

namespace nx::cli {

struct DecoderSpec {
    enum class Kind { I2c, Uart, Spi, Protocol };
    Kind kind = Kind::I2c;
    nx::decode::I2cSettings i2c;
    nx::decode::UartSettings uart; // samplesPerBit is set from baud and the capture
    double baud = 9600;
    nx::decode::SpiSettings spi;   // data unused: see mosi, miso
    int mosi = -1;                 // -1: none
    int miso = -1;
    nx::protocols::Instance instance; // Protocol: named once every option is read
};

// `option` is "--i2c", "--uart", "--spi" or "--decoder". False with a message in `error`.
bool parseDecoderSpec(const std::string& option, const std::string& value, DecoderSpec& spec,
                      std::string& error);

// Names the --decoder instances (CAN, CAN2, ... unless name= says) and checks
// that stacked ones name an instance given before them.
bool nameProtocolSpecs(std::vector<DecoderSpec>& specs, std::string& error);

} // namespace nx::cli
