#pragma once
// What the user fills in for one trigger type, and what the trigger model
// turns it into: a list of device commands in the order they must run.
#include "QZNXHard.h"

#include <cstdint>
#include <vector>

namespace nx::trigger {

// Trigger types, in page order of the Trigger Setup dialog.
enum TriggerType : int {
    kTypeRisingEdge = 0,
    kTypeFallingEdge = 1,
    kTypeEitherEdge = 2,
    kTypeData = 3,
    kTypeDataDelay = 4,
    kTypeDataEdge = 5,
    kTypeAdvance = 6,
    kTypeImmediately = 7,
};
inline constexpr int kTriggerTypeCount = 8;

// How the two conditions of the Advance page combine.
enum class Combination { OnlyA, OnlyB, Either, Both };

// The radio button the Advance page opens with for the stored enables and logic.
Combination combinationFromStored(std::uint16_t enableA, std::uint16_t enableB, std::uint16_t logic);

// One half of the Advance page (condition A or B).
struct AdvanceCondition {
    bool data = false;           // "Data" box: range condition on
    int rangeBus = 0;            // index into displayedBuses
    std::uint16_t rangeMode = 0; // 0..3
    std::uint32_t rangeMax = 0;
    std::uint32_t rangeMin = 0;
    bool duration = false;          // "Duration" box, only read when data is on
    std::uint16_t durationMode = 0; // 0..3
    std::uint32_t durationMax = 0;
    std::uint32_t durationMin = 0;
    bool edge = false;             // "Edge" box
    int edgeChannel = 0;           // channel number 0..31
    std::uint16_t edgeCode = 0;    // 0..3
    bool equal = false;            // "Relative Trigger Value:" box
    std::uint16_t equalMode = 0;   // 0 Next, 1 Current, 2 Previous
    int equalBus = 0;              // index into displayedBuses
    std::uint32_t equalValue = 0;
};

// Everything a trigger page can hand over; `type` decides which fields count.
struct TriggerInputs {
    int type = kTypeImmediately;
    int channel = 0;             // types 0-2: the edge channel; type 5: the member channel
    int bus = 0;                 // types 3-5: index into displayedBuses
    std::uint32_t value = 0;     // types 3-5: compact bus value
    std::uint32_t samples = 0;   // type 4: duration in samples
    std::uint16_t edgeCode = 0;  // type 5: 0 rise, 1 fall, 2 either
    AdvanceCondition a;          // type 6
    AdvanceCondition b;          // type 6
    Combination combination = Combination::OnlyA; // type 6
};

// The four trigger dialog selections kept with the device settings.
struct TriggerBusIndexes {
    std::uint16_t rangeBusA = 0;
    std::uint16_t rangeBusB = 0;
    std::uint16_t equalBusA = 0;
    std::uint16_t equalBusB = 0;
    bool operator==(const TriggerBusIndexes&) const = default;
};

// Device command opcodes used by the trigger model.
enum TriggerOpcode : std::uint16_t {
    kOpPreTrigger = 5,
    kOpEnableA = 6,
    kOpEnableB = 7,
    kOpLogic = 8,
    kOpBlockA = 9,
    kOpBlockB = 10,
};

struct TriggerCommand {
    std::uint16_t opcode = 0;
    std::uint32_t parameter = 0;  // enables and logic
    TrigParameterBlock block{};   // opcodes 9 and 10
};

enum class TriggerResult {
    Applied,
    NoBus,        // a bus type or an Advance condition needs a record of displayedBuses that is not there
    InvalidInput, // type, channel, edge code or mode outside its range
};

struct TriggerPlan {
    TriggerResult result = TriggerResult::InvalidInput;
    std::vector<TriggerCommand> commands; // empty unless Applied
    TriggerBusIndexes indexes;            // the bus indexes to store when Applied
};

} // namespace nx::trigger
