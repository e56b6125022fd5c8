#pragma once
// Settings of the SPI decoder (MOSI and MISO lines, clock, chip select).
#include <cstdint>
#include <string>

class CPlugSPI {
public:
    virtual ~CPlugSPI() = default;

    std::int32_t enabled = 0;
    std::uint16_t frameLengthIndex = 4; // "4" ... "32": index k is k + 4 bits
    std::uint16_t transModeIndex = 1;   // "LSB", "MSB"
    std::int32_t dataFormat = 2;        // "ASCII", "Decimal", "Hex"
    std::int32_t mosiEnabled = 1;
    std::int32_t misoEnabled = 0;
    std::int32_t csUsed = 1;            // 0 when "No CS" is chosen
    std::u16string mosiName = u"MOSI Out";
    std::u16string misoName = u"MISO In";
    std::uint32_t mosiColor = 0x0000FF00;
    std::uint32_t misoColor = 0x0000FFFF;
    std::int16_t mosiChannel = 0;       // A0
    std::int16_t misoChannel = 2;       // A1
    std::int32_t mosiRecordId = -1;
    std::int32_t misoRecordId = -1;
    std::int32_t clockRecordId = -1;
    std::int32_t csRecordId = -1;
    std::int16_t clockChannel = 4;      // A2
    std::int16_t csChannel = 6;         // A3; 32 with "No CS"
    std::uint16_t spiMode = 0;          // "CPOL=0 CPHA=0" ... "CPOL=1 CPHA=1"
    std::uint16_t csActiveHigh = 0;     // 0: data valid while chip select is low
};
