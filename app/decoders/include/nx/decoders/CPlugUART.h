#pragma once
// Settings of the UART decoder (a receive and a transmit line).
#include <cstdint>
#include <string>

class CPlugUART {
public:
    virtual ~CPlugUART() = default;

    std::int32_t enabled = 0;
    std::uint16_t baudIndex = 5;       // "300" ... "115200"; 5 is "9600"
    std::uint16_t dataLengthIndex = 3; // "5" ... "16"; 3 is "8"
    std::uint16_t parityIndex = 0;     // "None", "Odd", "Even", "Mark", "Space"
    std::uint16_t transModeIndex = 0;  // "LSB", "MSB"
    std::uint16_t stopIndex = 0;       // "1", "2"
    std::int32_t dataFormat = 2;       // "ASCII", "Decimal", "Hex"
    std::uint32_t startColor = 0x0000FFFF;
    std::uint32_t parityColor = 0x00FFFF00;
    std::uint32_t stopColor = 0x000000FF;
    std::uint16_t reverse = 0;         // inverted line levels
    std::int32_t rxEnabled = 0;
    std::int32_t txEnabled = 1;
    std::u16string rxName = u"RXD Data";
    std::u16string txName = u"TXD Data";
    std::uint32_t rxColor = 0x0000FF00;
    std::uint32_t txColor = 0x0000FF00;
    std::int16_t rxChannel = 0;        // A0
    std::int16_t txChannel = 2;        // A1
    std::int32_t rxRecordId = -1;
    std::int32_t txRecordId = -1;
};
