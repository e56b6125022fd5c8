// The device thread's pass: presence, device commands, arm, poll, fetch,
// hand-over and live input levels.
#include "nx/acquisition/CNXDoc.h"

#include <QZNXHard.h>

void CNXDoc::runDevicePass()
{
    const std::uint16_t device = settings_.deviceIndex;

    const bool present = DevConnect(device) == 1;
    if (present && deviceConnected_ == 0) {
        if (runState_ != 0)
            armNeeded_ = 1;
        deviceConnected_ = 1;
        post(nx::kMsgConnectionState, 1, runState_);
    } else if (!present && deviceConnected_ == 1) {
        deviceConnected_ = 0;
        post(nx::kMsgConnectionState, 0, 0);
    }

    for (EngineCommand c = deviceQueue_.pop(); c.opcode != nx::op::None; c = deviceQueue_.pop())
        applyDeviceCommand(c);

    if (deviceConnected_ == 1 && runState_ != 0) {
        // An image the instrument did not take is sent again on the next
        // pass: otherwise the instrument would go on with its old settings
        // (or never arm), and its captures would be shown as the new ones.
        if (armNeeded_ != 0 && SetCmdNX(device) == 1) {
            armNeeded_ = 0;
            // While the instrument captures: the array for its words.
            settings_.prepareFetch();
        }
        if (ReadCollectStatus(device) == 1 && settings_.fetchCapture() == 1) {
            handOverCapture();
            armNeeded_ = 1;
            if (singleCapture_ != 0)
                queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, runState_ == 1 ? 0 : 1));
        }
        std::uint32_t levels = 0;
        levelsUpdated_ = ReadLogicData(device, &levels) == 1 ? 1 : 0;
        if (levelsUpdated_ != 0)
            settings_.liveLevels = levels;
    }

    if (levelsUpdated_ != 0) {
        levelsUpdated_ = 0;
        post(nx::kMsgRepaintNames, 0, 0);
    }
}

void CNXDoc::applyDeviceCommand(const EngineCommand& c)
{
    using namespace nx::op;
    const auto p16 = static_cast<std::uint16_t>(c.parameter);
    if (c.opcode >= SetRate && c.opcode <= ForceTrigger)
        armNeeded_ = 1;
    switch (c.opcode) {
    case SetRate:
        settings_.setRate(p16);
        break;
    case SetDepth:
        settings_.setDepth(p16);
        break;
    case SetThresholdA:
        settings_.setThresholdA(c.value);
        break;
    case SetThresholdB:
        settings_.setThresholdB(c.value);
        break;
    case SetPreTrigger:
        settings_.setPreTrigger(p16);
        return;
    case SetTriggerAEnable:
        settings_.setTriggerAEnable(p16);
        return;
    case SetTriggerBEnable:
        settings_.setTriggerBEnable(p16);
        return;
    case SetTriggerLogic:
        settings_.setTriggerLogic(p16);
        return;
    case SetTriggerBlockA:
        settings_.setTriggerBlockA(c.trigger);
        return;
    case SetTriggerBlockB:
        settings_.setTriggerBlockB(c.trigger);
        return;
    case ForceTrigger:
        settings_.forceTrigger();
        return;
    case SetRunState:
        runState_ = p16;
        if (runState_ != 0) {
            clearShownCapture();
            slot_.markReady();
        }
        post(nx::kMsgSettingsChanged, SetRunState, 0);
        post(nx::kMsgConnectionState, deviceConnected_, runState_);
        return;
    case SetSingle:
        singleCapture_ = static_cast<std::int32_t>(c.flag & 0xFF);
        break;
    case InitialiseDevice:
        ::InitDevice(settings_.deviceIndex);
        return;
    default:
        return; // not a device command: taken and ignored
    }
    post(nx::kMsgSettingsChanged, c.opcode, 0);
}

void CNXDoc::handOverCapture()
{
    CaptureRecord capture;
    capture.triggerSample = triggerSampleOf(settings_.depth, settings_.preTriggerPercent);
    capture.samples = settings_.takeRawBuffer();
    capture.valid = 1;
    capture.sampleCount = settings_.depth;
    capture.rateIndex = settings_.rateIndex;
    slot_.handOver(std::move(capture));
}

void CNXDoc::clearShownCapture()
{
    SampleArray dropped;
    {
        nx::LockHold hold(displayLock_);
        dropped = std::move(shown_.samples);
        shown_.samples = nullptr;
        shown_.valid = 0;
        ++shownGeneration_;
    }
    // The array (up to 256 MiB) is given back outside the lock.
}
