// The current set-up into file records (the writer's side of the binding).
#include "nx/workspace/Workspace.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>
#include <nx/view/frame.h>

namespace nx::workspace {
namespace {

using nx::files::WorkspaceBus;
using nx::files::WorkspaceFile;

// The inverse of appendBus: it copies every field of a displayed bus record into its file form.
WorkspaceBus busRecord(const BusRecord& r)
{
    WorkspaceBus b;
    b.channelMask = r.channelMask;
    b.displayOrder = static_cast<std::uint16_t>(r.displayOrder);
    b.displayStyle = static_cast<std::uint16_t>(r.displayStyle);
    b.displayFormat = static_cast<std::uint32_t>(r.displayFormat);
    b.id = r.id;
    b.name = r.name;
    b.memberCount = static_cast<std::uint32_t>(r.memberCount);
    b.expanded = r.expanded;
    // The height of an Analog bus is kept; every other row is 20 high.
    b.analogHeight = r.displayStyle == 0 && r.memberCount >= 2 ? r.analogHeight : kRowHeight;
    b.onScreen = r.onScreen;
    b.selected = r.selected;
    b.color = r.color;
    b.isIicData = r.isIicData;
    b.isUartRx = r.isUartRx;
    b.isUartTx = r.isUartTx;
    b.isSpiMosi = r.isSpiMosi;
    b.isSpiMiso = r.isSpiMiso;
    b.isSpiClock = r.isSpiClock;
    b.isSpiCs = r.isSpiCs;
    b.isUserBus = r.isUserBus;
    // Members are copied by position, so b.members must hold at least r.members.size() entries.
    for (std::size_t k = 0; k < r.members.size(); ++k) {
        const CNXPin& pin = r.members[k];
        b.members[k] = {static_cast<std::uint16_t>(pin.reserved), static_cast<std::uint16_t>(pin.channel),
                        pin.onScreen, pin.rowTop, pin.selected};
    }
    return b;
}

// The unsigned words are stored bit for bit as signed, which block() in the apply step reverses.
std::array<std::int32_t, 12> blockWords(const TrigParameterBlock& block)
{
    std::array<std::int32_t, 12> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int32_t>(block.w[i]);
    return words;
}

} // namespace

WorkspaceFile collectWorkspace(const WorkspaceOwners& owners)
{
    // Fields not set here keep WorkspaceFile's defaults; the view fields, for example, when no
    // view owner is given.
    WorkspaceFile f;
    CNXDoc& doc = *owners.doc;

    if (owners.view != nullptr) {
        const nx::view::ViewOptions& v = *owners.view;
        f.backgroundColor = v.backgroundColor;
        f.showGrid = v.showGrid ? 1 : 0;
        f.showMarks = v.showMarks ? 1 : 0;
        f.showTrigger = v.showTrigger ? 1 : 0;
    }

    const DeviceSettings& s = doc.settings();
    f.rateIndex = s.rateIndex;
    f.depthIndex = s.depthIndex;
    f.thresholdA = s.thresholdA;
    f.thresholdB = s.thresholdB;
    f.preTriggerPercent = s.preTriggerPercent;
    f.triggerAEnable = s.triggerAEnable;
    f.triggerBEnable = s.triggerBEnable;
    f.triggerLogic = s.triggerLogic;
    f.triggerBlockA = blockWords(s.triggerBlock(0));
    f.triggerBlockB = blockWords(s.triggerBlock(1));
    f.singleCapture = static_cast<std::uint32_t>(doc.singleCapture());
    f.triggerDialogSelections = s.triggerDialogSelections;
    f.triggerType = s.triggerType;

    {
        // The lock lives until the closing brace, so the buses, centre, zoom factor and zoom are
        // read as one consistent state.
        const auto data = doc.lockDisplayData();
        const CNXSignal& buses = data.displayedBuses();
        f.buses.reserve(buses.size());
        for (const BusRecord& r : buses.records())
            f.buses.push_back(busRecord(r));
        f.centreSample = doc.centreSample();
        f.zoomFactor = doc.zoomFactor();
        f.zoom = doc.zoom();
    }

    // Names are written in list-row order next to the channel of each row, which lets
    // applyWorkspace put each name back on its channel.
    for (int row = 0; row < kChannelCount; ++row) {
        f.channelOrder[row] = static_cast<std::int16_t>(channelOfRow[row]);
        f.names[row] = signalNames[channelOfRow[row]];
    }

    // firstVisibleRow is read with load(), a single atomic read.
    f.firstVisibleRow = static_cast<std::uint32_t>(doc.firstVisibleRow.load());
    f.deviceConnected = static_cast<std::uint32_t>(doc.deviceConnected());
    f.selectedRecord = static_cast<std::uint32_t>(doc.selectedRecord);
    f.runState = doc.runState();

    // With no measure owner, the marks of a newly constructed CMeasure are saved instead.
    const CMeasure fresh;
    for (const MarkRecord& m : (owners.measure != nullptr ? *owners.measure : fresh).marks())
        f.marks.push_back({m.color, m.name, m.id, m.position});
    // The measurements and decoder blocks are filled last, by collectSide.
    collectSide(owners, f);
    return f;
}

} // namespace nx::workspace
