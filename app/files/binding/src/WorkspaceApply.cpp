// File records into the current set-up (the reader's side of the binding),
// with the rules a loaded file is held to.
#include "nx/workspace/Workspace.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>
#include <nx/view/frame.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nx::workspace {
namespace {

using nx::files::WorkspaceBus;
using nx::files::WorkspaceFile;

// The id given to each loaded bus record whose stored id is negative.
constexpr std::int32_t kReplacementId = 12345;

// std::clamp would pass NaN through unchanged, so NaN becomes 0 V. Otherwise, 7.5 becomes 6.0 and
// -9 becomes -6.0.
double loadedThreshold(double volts)
{
    if (std::isnan(volts))
        return 0.0;
    return std::clamp(volts, -6.0, 6.0);
}

// Appends the record as Bus Setup would make it from the mask and the three
// display options, then gives it every other field of the file.
void appendBus(CNXSignal& list, const WorkspaceBus& b)
{
    // AddBus builds the record, including its member list, from the mask and display options.
    // back() is then that new record, which the file's fields overwrite.
    list.AddBus(b.channelMask, static_cast<std::int16_t>(b.displayOrder), static_cast<std::int16_t>(b.displayStyle),
                static_cast<std::int32_t>(b.displayFormat));
    BusRecord& r = list.back();
    // Zero and positive ids are kept as stored.
    r.id = b.id < 0 ? kReplacementId : b.id;
    r.name = b.name;
    r.memberCount = static_cast<std::int32_t>(b.memberCount);
    r.expanded = b.expanded;
    // Only an Analog record (style 0) with two or more members keeps its height, and never below
    // 20: a stored 10 becomes 20, and 60 stays 60. A one-member or non-Analog record is always 20.
    if (r.displayStyle == 0 && r.memberCount >= 2)
        r.analogHeight = std::max(b.analogHeight, kRowHeight);
    else
        r.analogHeight = kRowHeight;
    r.onScreen = b.onScreen;
    r.selected = b.selected;
    r.color = b.color;
    r.isIicData = b.isIicData;
    r.isUartRx = b.isUartRx;
    r.isUartTx = b.isUartTx;
    r.isSpiMosi = b.isSpiMosi;
    r.isSpiMiso = b.isSpiMiso;
    r.isSpiClock = b.isSpiClock;
    r.isSpiCs = b.isSpiCs;
    r.isUserBus = b.isUserBus;
    // Walks the members AddBus created, by position, so b.members must hold at least that many.
    for (std::size_t k = 0; k < r.members.size(); ++k) {
        const nx::files::WorkspaceMember& m = b.members[k];
        CNXPin& pin = r.members[k];
        pin.reserved = static_cast<std::int16_t>(m.reserved);
        pin.channel = static_cast<std::int16_t>(m.channel);
        pin.onScreen = m.onScreen;
        pin.rowTop = m.rowTop;
        pin.selected = m.selected;
    }
}

// Each signed word is reinterpreted bit for bit, so -1 becomes 0xFFFFFFFF.
TrigParameterBlock block(const std::array<std::int32_t, 12>& words)
{
    TrigParameterBlock b{};
    for (std::size_t i = 0; i < words.size(); ++i)
        b.w[i] = static_cast<std::uint32_t>(words[i]);
    return b;
}

} // namespace

void applyWorkspace(const WorkspaceOwners& owners, const WorkspaceFile& f)
{
    // owners.doc is required; it is dereferenced without a check.
    CNXDoc& doc = *owners.doc;

    // With no view owner, the file's view fields are ignored and the current view options stay.
    if (owners.view != nullptr) {
        nx::view::ViewOptions& v = *owners.view;
        v.backgroundColor = f.backgroundColor;
        v.showGrid = f.showGrid != 0;
        v.showMarks = f.showMarks != 0;
        v.showTrigger = f.showTrigger != 0;
    }

    // Stored only: the start-up sequence queued next sends them through the
    // engine, which stays the only caller of the device library.
    DeviceSettings& s = doc.settings();
    s.rateIndex = f.rateIndex;
    s.depthIndex = f.depthIndex;
    s.thresholdA = loadedThreshold(f.thresholdA);
    s.thresholdB = loadedThreshold(f.thresholdB);
    s.preTriggerPercent = f.preTriggerPercent;
    s.triggerAEnable = f.triggerAEnable;
    s.triggerBEnable = f.triggerBEnable;
    s.triggerLogic = f.triggerLogic;
    s.storeTriggerBlock(0, block(f.triggerBlockA));
    s.storeTriggerBlock(1, block(f.triggerBlockB));
    s.triggerDialogSelections = f.triggerDialogSelections;
    s.triggerType = f.triggerType;
    doc.restoreEngineState(static_cast<std::int32_t>(f.singleCapture),
                           static_cast<std::int32_t>(f.deviceConnected));

    // The bus list is built apart from the document and then handed over, together with centre,
    // zoom factor and zoom, in one replaceDisplayState call, so the displayed state is replaced
    // whole rather than edited in place.
    CNXSignal buses;
    buses.records().reserve(f.buses.size());
    for (const WorkspaceBus& b : f.buses)
        appendBus(buses, b);
    doc.replaceDisplayState(std::move(buses), f.centreSample, f.zoomFactor, f.zoom);
    doc.firstVisibleRow = static_cast<std::int32_t>(f.firstVisibleRow);
    doc.selectedRecord = static_cast<std::int32_t>(f.selectedRecord);

    // Each name goes to the channel its order entry gives: channelOrder[3] = 17 puts names[3] on
    // channel 17. An entry of -1 or 40 is skipped, and that channel keeps its current name.
    for (int j = 0; j < kChannelCount; ++j) {
        const int channel = f.channelOrder[j];
        if (channel >= 0 && channel < kChannelCount)
            signalNames[channel] = f.names[j];
    }

    if (owners.measure != nullptr) {
        std::vector<MarkRecord>& marks = owners.measure->marks();
        // The marks are cleared first, so a file with no marks leaves none.
        marks.clear();
        for (const nx::files::WorkspaceMark& m : f.marks) {
            MarkRecord mark;
            mark.color = m.color;
            mark.name = m.name;
            mark.id = m.id;
            mark.position = m.position;
            marks.push_back(std::move(mark));
        }
    }
    // The measurements and decoder settings are applied last, by applySide.
    applySide(owners, f);
}

} // namespace nx::workspace
