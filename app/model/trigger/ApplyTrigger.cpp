/*
 * Applies trigger settings to the document. storedTrigger copies the two parameter blocks and the
 * four bus selections out of the device settings. ApplyTrigger hands them, with the displayed bus
 * list, to planTrigger. When the plan is Applied, it stores the type and bus indexes and queues
 * each planned command in order. Pre-trigger changes go through ApplyPreTrigger or a
 * PreTriggerSlider; both clamp to 5..95 and queue nothing when the value is unchanged.
 */
#include "nx/trigger/ApplyTrigger.h"

#include "nx/acquisition/CNXDoc.h"

namespace nx::trigger {

StoredTrigger storedTrigger(const CNXDoc& doc)
{
    const DeviceSettings& s = doc.settings();
    StoredTrigger st;
    st.blockA = s.triggerBlock(0);
    st.blockB = s.triggerBlock(1);
    const auto& sel = s.triggerDialogSelections; // range A, range B, equal A, equal B
    // The selections are kept in this order, and ApplyTrigger writes them back in the same order.
    st.indexes = TriggerBusIndexes{sel[0], sel[1], sel[2], sel[3]};
    return st;
}

TriggerResult ApplyTrigger(CNXDoc& doc, const TriggerInputs& in)
{
    const StoredTrigger stored = storedTrigger(doc);
    TriggerPlan plan;
    {
        // The bus masks are read from displayedBuses, which the
        // display-preparation thread may be replacing.
        const auto data = doc.lockDisplayData();
        // The lock is held only while planning. The plan holds the bus masks by value inside its
        // copied blocks, so queueing after this scope reads no shared display data.
        plan = planTrigger(stored, data.displayedBuses(), in);
    }
    if (plan.result != TriggerResult::Applied)
        return plan.result;

    DeviceSettings& s = doc.settings();
    s.triggerType = static_cast<std::uint16_t>(in.type);
    s.triggerDialogSelections = {plan.indexes.rangeBusA, plan.indexes.rangeBusB, plan.indexes.equalBusA,
                                 plan.indexes.equalBusB};
    for (const TriggerCommand& c : plan.commands) {
        // Opcodes 9 and 10 carry a whole parameter block; every other opcode carries one 32-bit
        // parameter.
        if (c.opcode == kOpBlockA || c.opcode == kOpBlockB)
            doc.queueDeviceCommand(EngineCommand::withBlock(c.opcode, c.block));
        else
            doc.queueDeviceCommand(EngineCommand::make(c.opcode, c.parameter));
    }
    return TriggerResult::Applied;
}

bool ApplyPreTrigger(CNXDoc& doc, int percent)
{
    const std::uint16_t p = clampPreTrigger(percent);
    if (p == doc.settings().preTriggerPercent)
        return false;
    doc.queueDeviceCommand(EngineCommand::make(kOpPreTrigger, p));
    return true;
}

bool PreTriggerSlider::moved(int position)
{
    const std::uint16_t p = clampPreTrigger(position);
    // Compare with what is on its way to the device when something is.
    const std::uint16_t reference = lastQueued_ ? *lastQueued_ : doc_.settings().preTriggerPercent.load();
    if (p == reference)
        return false;
    doc_.queueDeviceCommand(EngineCommand::make(kOpPreTrigger, p));
    lastQueued_ = p;
    return true;
}

} // namespace nx::trigger
