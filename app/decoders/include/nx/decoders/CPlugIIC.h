#pragma once
// Settings of the I2C decoder; the document holds one for its whole life.
#include <cstdint>
#include <string>

class CPlugIIC {
public:
    virtual ~CPlugIIC() = default;

    std::u16string name = u"I2C Data"; // edited and stored, shown as the band's label
    std::int32_t sclChannel = 0;       // A0
    std::int32_t sclRecordId = -1;
    std::int32_t sdaChannel = 2;       // A1
    std::int32_t sdaRecordId = -1;
    std::uint32_t dataColor = 0x0000FF00;
    std::uint32_t startColor = 0x0000FFFF;
    std::uint32_t stopColor = 0x000000FF;
    std::uint32_t ackColor = 0x00FFFFFF;
    std::uint32_t rwColor = 0x00FFFF00;
    std::int32_t dataFormat = 2;       // "ASCII", "Decimal", "Hex"
    std::int32_t enabled = 0;
};
