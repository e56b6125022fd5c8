#pragma once
// The trigger operations of the document, run on the user-interface thread
// by the Trigger Setup dialog (and by nxcli): they read the stored trigger
// state, and every change for the instrument goes through the device
// command queue.
#include "nx/trigger/TriggerPlan.h"

#include <optional>

class CNXDoc;

namespace nx::trigger {

// Builds the blocks for `in` from copies of the stored ones and queues the
// commands of its type. On Applied the trigger type selection and the four
// bus indexes are stored first. NoBus (the chosen bus index is not a record
// of displayedBuses, e.g. the list is empty) and InvalidInput store and
// queue nothing, so the trigger in force stays as it was.
TriggerResult ApplyTrigger(CNXDoc& doc, const TriggerInputs& in);

// Clamps to 5..95 and queues opcode 5 when the result differs from the stored
// pre-trigger percent. Returns true when a command was queued.
bool ApplyPreTrigger(CNXDoc& doc, int percent);

// The slider's side of the pre-trigger: remembers what it queued, so that a
// slider moved away and back before the device thread ran puts the stored
// value back instead of leaving the intermediate one pending.
class PreTriggerSlider {
public:
    explicit PreTriggerSlider(CNXDoc& doc) : doc_(doc) {}
    // Returns true when a command was queued.
    bool moved(int position);

private:
    CNXDoc& doc_;
    std::optional<std::uint16_t> lastQueued_;
};

// The stored trigger state of the document as the trigger model reads it.
StoredTrigger storedTrigger(const CNXDoc& doc);

} // namespace nx::trigger
