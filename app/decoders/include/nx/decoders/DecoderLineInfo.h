#pragma once
// What the view and the name pane ask of the decoder settings about a line
// record: whether a decoded row follows it, the channel it is taken from and
// the label of its band.
#include "nx/decoders/DecoderSettings.h"
#include "nx/decoders/ProtocolBands.h"

#include <nx/namepane/decoder_lines.h>

namespace nx::decoders {

using nx::namepane::DecoderRole;

// The line of a record with a data role is on: the I2C decoder for its data
// line; rxEnabled, txEnabled, mosiEnabled, misoEnabled for the others.
bool lineOn(const DecoderSettings& settings, DecoderRole role);

// The role whose band a record gets: the first of its data-role flags
// (isIicData, isUartRx, isUartTx, isSpiMosi, isSpiMiso); None otherwise.
DecoderRole bandRole(const BusRecord& record);

class DecoderLineInfo final : public nx::namepane::DecoderLines {
public:
    explicit DecoderLineInfo(const DecoderSettings& settings) : s_(settings), bands_(settings) {}
    bool outputOn(nx::namepane::Decoder decoder) const override;
    bool lineOn(DecoderRole role) const override;
    int lineChannel(const BusRecord& record, DecoderRole role) const override;
    QString bandLabel(const BusRecord& record, DecoderRole role) const override;
    // The bands of the decoder framework's instances, as the view places them.
    std::vector<int> bandPlaces(const std::vector<BusRecord>& records) const override;
    QString bandTitle(int band) const override;

private:
    const DecoderSettings& s_;
    BandList bands_;
};

} // namespace nx::decoders
