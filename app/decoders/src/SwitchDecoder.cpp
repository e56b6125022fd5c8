#include "nx/decoders/SwitchDecoder.h"

#include <nx/acquisition/CNXDoc.h>

#include <vector>

namespace nx::decoders {

namespace {

// One protocol line of a decoder, as the record table describes it.
struct Line {
    std::int32_t BusRecord::*role; // null: no role flag (the I2C clock)
    const char16_t* name;
    int channel;
    std::int32_t* id;
    bool mustExist;
};

std::vector<Line> linesOf(DecoderSettings& s, DecoderKind kind, bool on)
{
    switch (kind) {
    case DecoderKind::I2c:
        return {{&BusRecord::isIicData, u"SDA", s.iic.sdaChannel, &s.iic.sdaRecordId, on},
                {nullptr, u"SCL", s.iic.sclChannel, &s.iic.sclRecordId, on}};
    case DecoderKind::Uart:
        return {{&BusRecord::isUartRx, u"RXD", s.uart.rxChannel, &s.uart.rxRecordId, on && s.uart.rxEnabled != 0},
                {&BusRecord::isUartTx, u"TXD", s.uart.txChannel, &s.uart.txRecordId, on && s.uart.txEnabled != 0}};
    case DecoderKind::Spi: {
        const bool data = s.spi.mosiEnabled != 0 || s.spi.misoEnabled != 0;
        return {{&BusRecord::isSpiMosi, u"MOSI", s.spi.mosiChannel, &s.spi.mosiRecordId, on && s.spi.mosiEnabled != 0},
                {&BusRecord::isSpiMiso, u"MISO", s.spi.misoChannel, &s.spi.misoRecordId, on && s.spi.misoEnabled != 0},
                {&BusRecord::isSpiClock, u"Clock", s.spi.clockChannel, &s.spi.clockRecordId, on && data},
                {&BusRecord::isSpiCs, u"CS", s.spi.csChannel, &s.spi.csRecordId,
                 on && data && s.spi.csUsed != 0}};
    }
    }
    return {};
}

void bringInLine(CNXSignal& list, const Line& line, const SwitchHooks& hooks)
{
    // A line whose channel is not one of the 32 cannot have a record: a
    // record of a decoder line always has exactly one member.
    const bool exists = line.mustExist && line.channel >= 0 && line.channel < 32;
    const int index = list.IndexOfId(*line.id);
    if (!exists) {
        if (index >= 0) {
            list.RemoveById(*line.id);
            if (hooks.recordRemoved) {
                hooks.recordRemoved(static_cast<std::size_t>(index));
            }
        }
        *line.id = -1;
        return;
    }
    const std::uint32_t mask = 1u << line.channel;
    BusRecord* record = index >= 0 ? list.at(index) : nullptr;
    if (record == nullptr) {
        // No record, or its id is gone from the list (Bus Setup or a
        // workspace replaced it): the line gets a new one.
        list.AddBus(mask, 0, 1, 2);
        record = &list.back();
        record->isUserBus = 0;
        if (line.role != nullptr) {
            record->*line.role = 1;
        }
        record->expanded = 1;
        *line.id = record->id;
        if (hooks.recordAppended) {
            hooks.recordAppended();
        }
    } else {
        record->SetMembers(mask);
    }
    record->SetName(line.name);
}

} // namespace

bool wantsOn(const DecoderSettings& s, DecoderKind kind)
{
    switch (kind) {
    case DecoderKind::I2c: return true;
    case DecoderKind::Uart: return s.uart.rxEnabled != 0 || s.uart.txEnabled != 0;
    case DecoderKind::Spi: return s.spi.mosiEnabled != 0 || s.spi.misoEnabled != 0;
    }
    return false;
}

void SwitchDecoder(CNXDoc& doc, DecoderKind kind, bool on, const SwitchHooks& hooks)
{
    DecoderSettings& settings = doc.decoderSettings();
    {
        DisplayDataAccess access = doc.lockDisplayData();
        CNXSignal& list = access.displayedBuses();
        for (const Line& line : linesOf(settings, kind, on)) {
            bringInLine(list, line, hooks);
        }
    }
    const std::int32_t flag = on ? 1 : 0;
    switch (kind) {
    case DecoderKind::I2c: settings.iic.enabled = flag; break;
    case DecoderKind::Uart: settings.uart.enabled = flag; break;
    case DecoderKind::Spi: settings.spi.enabled = flag; break;
    }
    if (hooks.sink != nullptr) {
        hooks.sink->post(nx::kMsgRepaintNames, 0, 0);
    }
}

} // namespace nx::decoders
