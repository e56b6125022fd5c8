/*
 * Builds a TriggerPlan from copies of the stored blocks. planTrigger picks a builder by trigger
 * type; each builder edits block A (and, for Advance, also block B) through BlockEditor and may
 * update the bus indexes, and then the command list is chosen by type. The builders check
 * channels, edge codes, modes and bus records, and any failure returns through fail() with no
 * commands. Nothing here touches the document: the caller stores and queues the result.
 */
#include "nx/trigger/TriggerPlan.h"

#include "nx/model/CNXSignal.h"
#include "nx/trigger/TriggerBlock.h"

namespace nx::trigger {
namespace {

bool validChannel(int ch) { return ch >= 0 && ch < 32; }

TriggerCommand blockCommand(std::uint16_t opcode, const TrigParameterBlock& block)
{
    TriggerCommand c;
    c.opcode = opcode;
    c.block = block;
    return c;
}

TriggerCommand flagCommand(std::uint16_t opcode, std::uint32_t value)
{
    TriggerCommand c;
    c.opcode = opcode;
    c.parameter = value;
    return c;
}

// Drops any partly edited blocks and indexes, so a failed plan has empty commands and default
// indexes.
TriggerPlan fail(TriggerResult why)
{
    TriggerPlan p;
    p.result = why;
    return p;
}

// Types 0-2: an edge on one channel, every value condition off.
TriggerResult buildEdge(TrigParameterBlock& a, const TriggerInputs& in)
{
    if (!validChannel(in.channel))
        return TriggerResult::InvalidInput;
    BlockEditor e(a);
    e.setClockChannel(static_cast<std::uint16_t>(in.channel));
    e.setEdgeCode(static_cast<std::uint16_t>(in.type)); // 0, 1, 2 for types 0, 1, 2
    // All value conditions are switched off, so range, duration or equal settings left in the
    // stored block by an earlier bus or Advance trigger do not combine with the edge.
    e.setRangeEnable(false);
    e.setDurationEnable(false);
    e.setEqualEnable(false);
    return TriggerResult::Applied;
}

// Types 3-5: a value of one bus, with a duration (4) or an edge (5).
TriggerResult buildBus(TrigParameterBlock& a, TriggerBusIndexes& idx, const CNXSignal& buses,
                       const TriggerInputs& in)
{
    const BusRecord* bus = buses.at(in.bus);
    // Checked before the block is edited; an index with no record, such as any index into an empty
    // list, gives NoBus.
    if (!bus)
        return TriggerResult::NoBus;
    BlockEditor e(a);
    if (in.type == kTypeDataEdge) {
        // Only type 5 reads the channel and edge code, and kEdgeNone (3) is refused here.
        if (!validChannel(in.channel) || in.edgeCode > kEdgeEither)
            return TriggerResult::InvalidInput;
        e.setClockChannel(static_cast<std::uint16_t>(in.channel));
        e.setEdgeCode(in.edgeCode);
    } else {
        // Types 3 and 4 keep the stored clock channel and only switch the edge off.
        e.setEdgeCode(kEdgeNone);
    }
    e.setRangeEnable(true);
    // The range runs from 0 up to the entered value, under the chosen bus's channel mask.
    e.setRangeMax(in.value);
    e.setRangeMin(0);
    e.setRangeMask(bus->channelMask);
    e.setRangeMode(0);
    if (in.type == kTypeDataDelay) {
        e.setDurationEnable(true);
        e.setDurationMax(in.samples);
        e.setDurationMin(0);
        e.setDurationMode(0);
    } else {
        e.setDurationEnable(false);
    }
    e.setEqualEnable(false);
    // Only the range bus A selection changes; the other three stored selections are kept.
    idx.rangeBusA = static_cast<std::uint16_t>(in.bus);
    return TriggerResult::Applied;
}

bool validAdvance(const AdvanceCondition& c)
{
    // Modes are checked only for conditions that are switched on, and durationMode counts only
    // when data is also on.
    if (c.data && (c.rangeMode > 3 || (c.duration && c.durationMode > 3)))
        return false;
    // Unlike the Data Edge page, an Advance edge accepts kEdgeNone (3).
    if (c.edge && (!validChannel(c.edgeChannel) || c.edgeCode > kEdgeNone))
        return false;
    if (c.equal && c.equalMode > 2)
        return false;
    return true;
}

// One half of the Advance page onto its block.
TriggerResult buildAdvance(TrigParameterBlock& blk, std::uint16_t& rangeBus, std::uint16_t& equalBus,
                           const CNXSignal& buses, const AdvanceCondition& c)
{
    if (!validAdvance(c))
        return TriggerResult::InvalidInput;
    // Buses are looked up only for enabled conditions. Both lookups are checked before the block
    // is touched, so NoBus leaves blk as it was.
    const BusRecord* range = c.data ? buses.at(c.rangeBus) : nullptr;
    const BusRecord* equal = c.equal ? buses.at(c.equalBus) : nullptr;
    if ((c.data && !range) || (c.equal && !equal))
        return TriggerResult::NoBus;

    BlockEditor e(blk);
    e.setRangeEnable(c.data);
    if (c.data) {
        // An index is written only for an enabled condition; a disabled one keeps its stored
        // selection.
        rangeBus = static_cast<std::uint16_t>(c.rangeBus);
        e.setRangeMask(range->channelMask);
        e.setRangeMode(c.rangeMode);
        e.setRangeMax(c.rangeMax);
        e.setRangeMin(c.rangeMin);
        e.setDurationEnable(c.duration);
        if (c.duration) {
            e.setDurationMode(c.durationMode);
            e.setDurationMax(c.durationMax);
            e.setDurationMin(c.durationMin);
        }
    } else {
        e.setDurationEnable(false);
    }
    if (c.edge) {
        e.setClockChannel(static_cast<std::uint16_t>(c.edgeChannel));
        e.setEdgeCode(c.edgeCode);
    } else {
        e.setEdgeCode(kEdgeNone);
    }
    e.setEqualEnable(c.equal);
    if (c.equal) {
        e.setEqualMode(c.equalMode);
        equalBus = static_cast<std::uint16_t>(c.equalBus);
        e.setEqualMask(equal->channelMask);
        e.setEqualValue(c.equalValue);
    }
    return TriggerResult::Applied;
}

} // namespace

// Both enables on gives Both when logic is 1 and Either otherwise. B alone gives OnlyB, and every
// other case, including both off, gives OnlyA.
Combination combinationFromStored(std::uint16_t enableA, std::uint16_t enableB, std::uint16_t logic)
{
    if (enableA && enableB)
        return logic == 1 ? Combination::Both : Combination::Either;
    if (!enableA && enableB)
        return Combination::OnlyB;
    return Combination::OnlyA;
}

std::uint16_t clampPreTrigger(int percent)
{
    // For example, 3 gives 5, 50 stays 50 and 120 gives 95.
    return static_cast<std::uint16_t>(percent < 5 ? 5 : (percent > 95 ? 95 : percent));
}

TriggerPlan planTrigger(const StoredTrigger& stored, const CNXSignal& buses, const TriggerInputs& in)
{
    // These are copies, so fields a builder leaves alone keep their stored values in the commands
    // sent.
    TrigParameterBlock a = stored.blockA;
    TrigParameterBlock b = stored.blockB;
    TriggerPlan plan;
    plan.indexes = stored.indexes;
    TriggerResult r = TriggerResult::InvalidInput;

    switch (in.type) {
    case kTypeRisingEdge:
    case kTypeFallingEdge:
    case kTypeEitherEdge:
        r = buildEdge(a, in);
        break;
    case kTypeData:
    case kTypeDataDelay:
    case kTypeDataEdge:
        r = buildBus(a, plan.indexes, buses, in);
        break;
    case kTypeAdvance:
        // Condition B is built only after A succeeds; on any failure both edited blocks are
        // dropped by fail().
        r = buildAdvance(a, plan.indexes.rangeBusA, plan.indexes.equalBusA, buses, in.a);
        if (r == TriggerResult::Applied)
            r = buildAdvance(b, plan.indexes.rangeBusB, plan.indexes.equalBusB, buses, in.b);
        break;
    case kTypeImmediately:
        // Immediately sends neither block: it switches both enables off and returns before the
        // result check.
        plan.commands = {flagCommand(kOpEnableA, 0), flagCommand(kOpEnableB, 0)};
        plan.result = TriggerResult::Applied;
        return plan;
    // Unknown types leave r at InvalidInput.
    default:
        break;
    }
    if (r != TriggerResult::Applied)
        return fail(r);

    if (in.type == kTypeAdvance) {
        const int mode = static_cast<int>(in.combination);
        // Guards against a Combination value cast from outside the four enumerators.
        if (mode < 0 || mode > 3)
            return fail(TriggerResult::InvalidInput);
        // Rows follow the Combination order and give enable A, enable B and logic. For example,
        // Either (2) queues 1, 1 and logic 0, while Both (3) queues logic 1.
        static constexpr std::uint32_t table[4][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}};
        const auto& row = table[mode];
        // Both blocks are queued before the enables and the logic.
        plan.commands = {blockCommand(kOpBlockA, a), blockCommand(kOpBlockB, b),
                         flagCommand(kOpEnableA, row[0]), flagCommand(kOpEnableB, row[1]),
                         flagCommand(kOpLogic, row[2])};
    } else {
        // The other types switch enable A on before sending block A; enable B and the logic are
        // not sent.
        plan.commands = {flagCommand(kOpEnableA, 1), blockCommand(kOpBlockA, a)};
    }
    plan.result = TriggerResult::Applied;
    return plan;
}

} // namespace nx::trigger
