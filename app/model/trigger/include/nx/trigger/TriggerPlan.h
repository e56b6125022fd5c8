#pragma once
// Turns the inputs of one trigger page into device commands, starting from
// copies of the stored blocks. Pure: reads its arguments only.
#include "nx/trigger/TriggerInputs.h"

class CNXSignal;

namespace nx::trigger {

struct StoredTrigger {
    TrigParameterBlock blockA{};
    TrigParameterBlock blockB{};
    TriggerBusIndexes indexes;
};

// Builds the commands for `in` against the current bus list. Bus indexes are
// checked against the list before a record is read; a missing record gives
// NoBus and no commands.
TriggerPlan planTrigger(const StoredTrigger& stored, const CNXSignal& displayedBuses, const TriggerInputs& in);

// Pre-trigger percent clamped to 5..95.
std::uint16_t clampPreTrigger(int percent);

} // namespace nx::trigger
