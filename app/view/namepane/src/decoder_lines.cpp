/*
 * Maps a record's decoder-role flags to a role and a decoder, and asks the DecoderLines interface
 * whether a line gets a decoded row and what channel suffix its row text carries. roleOf feeds
 * both hasDecodedRow and rowText. With null decoders, both fall back to no decoded row and the
 * bare name.
 */
#include "nx/namepane/decoder_lines.h"

#include <nx/model/Channels.h>
#include <nx/view/rows.h>

namespace nx::namepane {

// Flags are tested in a fixed order, so a record with several flags set gets the earliest one,
// e.g. isUartTx together with isSpiCs gives UartTx.
DecoderRole roleOf(const BusRecord& r)
{
    if (r.isIicData) return DecoderRole::IicData;
    if (r.isUartRx) return DecoderRole::UartRx;
    if (r.isUartTx) return DecoderRole::UartTx;
    if (r.isSpiMosi) return DecoderRole::SpiMosi;
    if (r.isSpiMiso) return DecoderRole::SpiMiso;
    if (r.isSpiClock) return DecoderRole::SpiClock;
    if (r.isSpiCs) return DecoderRole::SpiCs;
    return DecoderRole::None;
}

Decoder decoderOf(DecoderRole role)
{
    switch (role) {
    case DecoderRole::UartRx:
    case DecoderRole::UartTx:
        return Decoder::Uart;
    case DecoderRole::SpiMosi:
    case DecoderRole::SpiMiso:
    case DecoderRole::SpiClock:
    case DecoderRole::SpiCs:
        return Decoder::Spi;
    // None lands here too, so it maps to I2c like IicData.
    default:
        return Decoder::I2c;
    }
}

bool hasDecodedRow(const BusRecord& record, const DecoderLines* decoders)
{
    // Buses and records with no members never get a decoded row, whatever their role.
    if (decoders == nullptr || nx::view::membersOf(record) != 1) {
        return false;
    }
    const DecoderRole role = roleOf(record);
    switch (role) {
    case DecoderRole::IicData:
    case DecoderRole::UartRx:
    case DecoderRole::UartTx:
    case DecoderRole::SpiMosi:
    case DecoderRole::SpiMiso:
        return decoders->lineOn(role);
    // Clock and chip-select roles, and None, never get a decoded row of their own.
    default:
        return false;
    }
}

QString rowText(const BusRecord& record, const DecoderLines* decoders)
{
    QString text = QString::fromStdU16String(record.name);
    const DecoderRole role = roleOf(record);
    if (decoders == nullptr || role == DecoderRole::None) {
        return text;
    }
    // Only the I2C data role depends on the output switch; the other roles get their suffix
    // whether or not their decoder's output is on.
    if (role == DecoderRole::IicData && !decoders->outputOn(Decoder::I2c)) {
        return text;
    }
    const int channel = decoders->lineChannel(record, role);
    // A channel outside 0..kChannelCount-1 (including the -1 for none) leaves the bare name, so
    // getSignalName is only called with a valid index.
    if (channel < 0 || channel >= kChannelCount) {
        return text;
    }
    return text + QStringLiteral(" [ ") + QString::fromStdU16String(getSignalName(channel)) +
           QStringLiteral(" ]");
}

} // namespace nx::namepane
