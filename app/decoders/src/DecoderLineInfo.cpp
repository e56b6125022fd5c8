/*
 * Answers the name pane's questions about decoder lines from the decoder settings. It says whether
 * a decoder's output or a line is on, which channel a line follows and what a band is labelled.
 * Where the framework bands sit and what they are titled comes from the cached BandList.
 */
#include "nx/decoders/DecoderLineInfo.h"

namespace nx::decoders {

bool lineOn(const DecoderSettings& s, DecoderRole role)
{
    switch (role) {
    case DecoderRole::IicData: return s.iic.enabled != 0;
    case DecoderRole::UartRx: return s.uart.rxEnabled != 0;
    case DecoderRole::UartTx: return s.uart.txEnabled != 0;
    case DecoderRole::SpiMosi: return s.spi.mosiEnabled != 0;
    case DecoderRole::SpiMiso: return s.spi.misoEnabled != 0;
    default: return false;
    }
}

// The first set role flag wins, in table order, so a record with several flags counts as its
// earliest line.
DecoderRole bandRole(const BusRecord& r)
{
    if (r.isIicData) return DecoderRole::IicData;
    if (r.isUartRx) return DecoderRole::UartRx;
    if (r.isUartTx) return DecoderRole::UartTx;
    if (r.isSpiMosi) return DecoderRole::SpiMosi;
    if (r.isSpiMiso) return DecoderRole::SpiMiso;
    return DecoderRole::None;
}

// Each case named returns inside the switch; a value the switch does not name gives false.
bool DecoderLineInfo::outputOn(nx::namepane::Decoder decoder) const
{
    switch (decoder) {
    case nx::namepane::Decoder::I2c: return s_.iic.enabled != 0;
    case nx::namepane::Decoder::Uart: return s_.uart.enabled != 0;
    case nx::namepane::Decoder::Spi: return s_.spi.enabled != 0;
    }
    return false;
}

bool DecoderLineInfo::lineOn(DecoderRole role) const
{
    return nx::decoders::lineOn(s_, role);
}

// The record is not used, because the channel comes from the settings alone. SPI CS gives -1 when
// CS is not used, as do roles without a channel.
int DecoderLineInfo::lineChannel(const BusRecord&, DecoderRole role) const
{
    switch (role) {
    case DecoderRole::IicData: return s_.iic.sdaChannel;
    case DecoderRole::UartRx: return s_.uart.rxChannel;
    case DecoderRole::UartTx: return s_.uart.txChannel;
    case DecoderRole::SpiMosi: return s_.spi.mosiChannel;
    case DecoderRole::SpiMiso: return s_.spi.misoChannel;
    case DecoderRole::SpiClock: return s_.spi.clockChannel;
    case DecoderRole::SpiCs: return s_.spi.csUsed != 0 ? s_.spi.csChannel : -1;
    default: return -1;
    }
}

// The names are stored as UTF-16 in the settings; roles without a band name get an empty label.
QString DecoderLineInfo::bandLabel(const BusRecord&, DecoderRole role) const
{
    switch (role) {
    case DecoderRole::IicData: return QString::fromStdU16String(s_.iic.name);
    case DecoderRole::UartRx: return QString::fromStdU16String(s_.uart.rxName);
    case DecoderRole::UartTx: return QString::fromStdU16String(s_.uart.txName);
    case DecoderRole::SpiMosi: return QString::fromStdU16String(s_.spi.mosiName);
    case DecoderRole::SpiMiso: return QString::fromStdU16String(s_.spi.misoName);
    default: return {};
    }
}

std::vector<int> DecoderLineInfo::bandPlaces(const std::vector<BusRecord>& records) const
{
    return nx::decoders::bandPlaces(bands_.bands(), records);
}

// An index outside the current band list gives an empty title.
QString DecoderLineInfo::bandTitle(int band) const
{
    const auto& bands = bands_.bands();
    return band >= 0 && band < static_cast<int>(bands.size())
               ? QString::fromStdString(bands[static_cast<std::size_t>(band)].instance.name)
               : QString();
}

} // namespace nx::decoders
