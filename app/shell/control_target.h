#pragma once
// What the control window acts on: the document of the view that registered
// with it last. Every action becomes one queued device command; the
// displayed values are read back from the document when the engine
// confirms them.
#include <cstdint>

namespace nx::shell {

struct ControlState {
    int rateIndex = 17;
    int depthIndex = 0;
    double thresholdA = 1.5;
    double thresholdB = 1.5;
    int runState = 1;
    bool singleCapture = false;
};

class ControlTarget {
public:
    virtual ~ControlTarget() = default;
    // Queues a device command: opcode 1, 2, 12 with `parameter`; 3, 4 with
    // `volts`; 13 with `flag`; 11 with nothing.
    virtual void queueDeviceCommand(int opcode, std::uint32_t parameter, double volts, std::uint32_t flag) = 0;
    virtual ControlState controlState() const = 0;
    // The trigger setup for this view, when this build has it.
    virtual bool canOpenTriggerSetup() const { return false; }
    virtual void openTriggerSetup() {}
};

} // namespace nx::shell
