#pragma once
// What the name pane needs to know of the protocol decoders: which records
// are decoder lines, whether a line gets a decoded row under it, and the
// " [ channel ]" suffix of a line's name.
#include <nx/model/BusRecord.h>

#include <QtCore/QString>

#include <vector>

namespace nx::namepane {

enum class Decoder { I2c, Uart, Spi };

enum class DecoderRole { None, IicData, UartRx, UartTx, SpiMosi, SpiMiso, SpiClock, SpiCs };

Decoder decoderOf(DecoderRole role);

// The decoders' side; the decoder settings implement it. Nothing is asked
// about records without a role.
class DecoderLines {
public:
    virtual ~DecoderLines() = default;
    // The decoder's output (decoded rows) is switched on.
    virtual bool outputOn(Decoder decoder) const = 0;
    // The line of a data role is on, so a decoded row follows its record
    // (the view's rule); by default the decoder's output.
    virtual bool lineOn(DecoderRole role) const { return outputOn(decoderOf(role)); }
    // Channel the decoder is set to take this line from; -1 when none.
    virtual int lineChannel(const BusRecord& record, DecoderRole role) const = 0;
    // Label shown in the decoded row under the line.
    virtual QString bandLabel(const BusRecord& record, DecoderRole role) const = 0;
    // Bands of decoder instances that are not records, placed as the view
    // places them (nx/view/rows.h); none by default.
    virtual std::vector<int> bandPlaces(const std::vector<BusRecord>& /*records*/) const { return {}; }
    // The title of such a band in its row.
    virtual QString bandTitle(int /*band*/) const { return {}; }
};

// The first decoder-role flag set on the record, in field order.
DecoderRole roleOf(const BusRecord& record);

// A one-member line whose role is I2C data, UART RX/TX or SPI MOSI/MISO and
// whose decoder output is on (the view's rule). Null decoders: never.
bool hasDecodedRow(const BusRecord& record, const DecoderLines* decoders);

// The text of a record's own row: its name, and for a decoder line
// " [ " + the source channel's user name + " ]" (the I2C data line only
// while the I2C output is on).
QString rowText(const BusRecord& record, const DecoderLines* decoders);

} // namespace nx::namepane
