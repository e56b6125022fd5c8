// Measurements and decoder settings between the workspace file and their
// owners: the view's CMeasure and the document's decoder settings. Without
// those owners (tools that only carry a file through), the WorkspaceSide
// record holds them.
#include "nx/workspace/WorkspaceSide.h"

#include "nx/workspace/Workspace.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>

#include <algorithm>
#include <limits>

namespace nx::workspace {

namespace {

// A channel stored in 32 bits, kept in the 16-bit field of the settings
// (values beyond it stand for "no such channel" either way).
std::int16_t channel16(std::int32_t c)
{
    // Out-of-range values saturate at the 16-bit limits, so 40000 becomes 32767 and -40000 becomes
    // -32768, while values in range keep their value.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(c, std::numeric_limits<std::int16_t>::min(),
                                                               std::numeric_limits<std::int16_t>::max()));
}

// The fields both sides name alike, in one place for both directions.
template <typename A, typename B>
void copyI2c(const A& from, B& to)
{
    // The SCL and SDA channels are assigned directly, with no channel function, unlike the SPI and
    // UART copies below.
    to.name = from.name;
    to.sclChannel = from.sclChannel;
    to.sdaChannel = from.sdaChannel;
    to.dataFormat = from.dataFormat;
    to.enabled = from.enabled;
    to.sclRecordId = from.sclRecordId;
    to.sdaRecordId = from.sdaRecordId;
    to.dataColor = from.dataColor;
    to.startColor = from.startColor;
    to.stopColor = from.stopColor;
    to.ackColor = from.ackColor;
    to.rwColor = from.rwColor;
}

// `channel` maps every channel field on its way across. Reading from the document uses `widen`;
// writing into the document uses `channel16`. Each of the other fields is assigned directly.
template <typename A, typename B, typename Channel>
void copySpi(const A& from, B& to, Channel channel)
{
    to.enabled = from.enabled;
    to.frameLengthIndex = from.frameLengthIndex;
    to.transModeIndex = from.transModeIndex;
    to.dataFormat = from.dataFormat;
    to.mosiEnabled = from.mosiEnabled;
    to.misoEnabled = from.misoEnabled;
    to.csUsed = from.csUsed;
    to.mosiName = from.mosiName;
    to.misoName = from.misoName;
    to.mosiColor = from.mosiColor;
    to.misoColor = from.misoColor;
    to.mosiChannel = channel(from.mosiChannel);
    to.misoChannel = channel(from.misoChannel);
    to.mosiRecordId = from.mosiRecordId;
    to.misoRecordId = from.misoRecordId;
    to.clockRecordId = from.clockRecordId;
    to.csRecordId = from.csRecordId;
    to.clockChannel = channel(from.clockChannel);
    to.csChannel = channel(from.csChannel);
    to.spiMode = from.spiMode;
    to.csActiveHigh = from.csActiveHigh;
}

// Follows the same pattern as copySpi. Only the RX and TX channels go through `channel`.
template <typename A, typename B, typename Channel>
void copyUart(const A& from, B& to, Channel channel)
{
    to.enabled = from.enabled;
    to.baudIndex = from.baudIndex;
    to.dataLengthIndex = from.dataLengthIndex;
    to.parityIndex = from.parityIndex;
    to.transModeIndex = from.transModeIndex;
    to.stopIndex = from.stopIndex;
    to.dataFormat = from.dataFormat;
    to.startColor = from.startColor;
    to.parityColor = from.parityColor;
    to.stopColor = from.stopColor;
    to.reverse = from.reverse;
    to.rxEnabled = from.rxEnabled;
    to.txEnabled = from.txEnabled;
    to.rxName = from.rxName;
    to.txName = from.txName;
    to.rxColor = from.rxColor;
    to.txColor = from.txColor;
    to.rxChannel = channel(from.rxChannel);
    to.txChannel = channel(from.txChannel);
    to.rxRecordId = from.rxRecordId;
    to.txRecordId = from.txRecordId;
}

// The settings' 16-bit channel converts to 32 bits at the call, so the file receives the same
// value.
std::int32_t widen(std::int32_t c) { return c; }

} // namespace

// Returns two records, both on channel 0 from mark 0 to mark 1: serial 0 is an Interval and serial
// 1 is Cycles.
std::vector<nx::files::WorkspaceMeasurement> WorkspaceSide::initialMeasurements()
{
    // fromMarkId, serial, channel, toMarkId, type (0 Interval, 3 Cycles)
    return {{0, 0, 0, 1, 0}, {0, 1, 0, 1, 3}};
}

// First copies everything from the side record, then overwrites each part whose live owner is
// present. An owner that exists therefore always wins over the record.
void collectSide(const WorkspaceOwners& owners, nx::files::WorkspaceFile& file)
{
    const WorkspaceSide fresh;
    // With no side record, a default-constructed WorkspaceSide supplies the values for any owner
    // that is absent.
    const WorkspaceSide& side = owners.side != nullptr ? *owners.side : fresh;
    file.measurements = side.measurements;
    file.i2c = side.i2c;
    file.spi = side.spi;
    file.uart = side.uart;
    file.decoders = side.decoders;
    if (owners.measure != nullptr) {
        // Clears the list so the file holds only the view's measurements, not the side record's
        // merged with them.
        file.measurements.clear();
        for (const MeasureRecord& m : owners.measure->measurements())
            file.measurements.push_back({m.fromMarkId, m.serial, m.channel, m.toMarkId, m.type});
    }
    if (owners.doc != nullptr) {
        const nx::decoders::DecoderSettings& d = owners.doc->decoderSettings();
        copyI2c(d.iic, file.i2c);
        // copySpi calls `channel` as a function, so `widen` is passed inside a lambda.
        copySpi(d.spi, file.spi, [](std::int32_t c) { return widen(c); });
        copyUart(d.uart, file.uart, [](std::int32_t c) { return widen(c); });
        // The side record's decoders are replaced by the document's protocol list. A true
        // `enabled` is stored as 1 and false as 0.
        file.decoders.clear();
        for (const nx::decoders::ProtocolDecoderSetting& p : d.protocols)
            file.decoders.push_back({p.spec, p.color, static_cast<std::uint8_t>(p.enabled ? 1 : 0)});
    }
}

// Mirrors collectSide. Each owner that is present receives the file's values. The side record gets
// a plain copy, while the view's measurements and the document's decoder settings are replaced
// outright.
void applySide(const WorkspaceOwners& owners, const nx::files::WorkspaceFile& file)
{
    if (owners.side != nullptr) {
        WorkspaceSide& side = *owners.side;
        side.measurements = file.measurements;
        side.i2c = file.i2c;
        side.spi = file.spi;
        side.uart = file.uart;
        side.decoders = file.decoders;
    }
    if (owners.measure != nullptr) {
        std::vector<MeasureRecord>& list = owners.measure->measurements();
        // Clears the list before refilling, so an empty file leaves the view with no measurements
        // rather than its old ones.
        list.clear();
        for (const nx::files::WorkspaceMeasurement& m : file.measurements) {
            MeasureRecord r;
            r.fromMarkId = m.fromMarkId;
            r.serial = m.serial;
            r.channel = m.channel;
            r.toMarkId = m.toMarkId;
            r.type = m.type;
            list.push_back(r);
        }
    }
    if (owners.doc != nullptr) {
        nx::decoders::DecoderSettings& d = owners.doc->decoderSettings();
        copyI2c(file.i2c, d.iic);
        // Narrows each channel through `channel16`, so a stored 70000 reaches the settings as
        // 32767.
        copySpi(file.spi, d.spi, channel16);
        copyUart(file.uart, d.uart, channel16);
        d.protocols.clear();
        // The colour loses its top byte, so 0xFF00FF00 becomes 0x0000FF00. Any nonzero `enabled`
        // reads as true.
        for (const nx::files::WorkspaceDecoder& w : file.decoders)
            d.protocols.push_back({w.spec, w.color & 0x00FFFFFFu, w.enabled != 0});
    }
}

} // namespace nx::workspace
