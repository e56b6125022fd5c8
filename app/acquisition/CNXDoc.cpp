/*
 * Runs the document's two worker threads and the calls that other threads make into the document.
 * Commands go into two de-duplicating queues: the device loop applies the device queue to the
 * instrument, and the display loop applies the display queue to the shown capture. The
 * display-data lock guards the shown capture and the displayed buses. DisplayDataAccess holds that
 * lock for the user-interface thread. replaceDisplayState raises a flag under the same lock, and
 * the display pass checks that flag before it publishes.
 */
#include "nx/acquisition/CNXDoc.h"

#include "nx/acquisition/PassGuard.h"

#include <algorithm>
#include <utility>

// The constructor waits for the display-data lock and the destructor releases it, so the
// references the accessors return are only good while this object lives.
DisplayDataAccess::DisplayDataAccess(CNXDoc& doc) : doc_(doc)
{
    doc_.displayLock_.acquire();
}

DisplayDataAccess::~DisplayDataAccess()
{
    doc_.displayLock_.release();
}

const CaptureRecord& DisplayDataAccess::shownCapture() const
{
    return doc_.shown_;
}

CNXSignal& DisplayDataAccess::displayedBuses() const
{
    return doc_.displayedBuses_;
}

CNXDoc::CNXDoc() = default;

// The threads are joined here, before any member is destroyed, so no pass runs on a half-destroyed
// document.
CNXDoc::~CNXDoc()
{
    stopThreads();
}

// With no sink set, the message is dropped.
void CNXDoc::post(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (sink_ != nullptr)
        sink_->post(message, wParam, lParam);
}

void CNXDoc::initialiseSettings(std::uint16_t deviceIndex)
{
    settings_.deviceIndex = deviceIndex;
    settings_.reset();
}

void CNXDoc::addDefaultBus()
{
    nx::LockHold hold(displayLock_);
    AddDefaultBus(displayedBuses_);
}

// The old bus list moves into `previous`, which is destroyed only when the function returns, after
// the lock is released. The flag is set under the lock that publish also holds when it reads the
// flag, so a publish running meanwhile sees the flag and does not install its result.
void CNXDoc::replaceDisplayState(CNXSignal buses, std::uint32_t centreSample, double zoomFactor, double zoom)
{
    CNXSignal previous; // let go of after the lock
    {
        nx::LockHold hold(displayLock_);
        previous = std::exchange(displayedBuses_, std::move(buses));
        centreSample_ = centreSample;
        zoomFactor_ = zoomFactor;
        zoom_ = zoom;
        requestedZoom_ = zoom;
        if (preparer_ != nullptr)
            preparer_->recordsReplaced(displayedBuses_.size());
        displayStateReplaced_ = 1;
    }
}

// These values are stored directly, not queued. The SetRunState and SetSingle commands that
// queueStartupSequence queues carry them to the device.
void CNXDoc::restoreEngineState(std::int32_t singleCapture, std::int32_t deviceConnected)
{
    runState_ = 1;
    singleCapture_ = singleCapture;
    deviceConnected_ = deviceConnected;
}

// Values are read from the settings when this runs, not when the device pass applies them. The
// device queue keeps one command per opcode, so calling this again replaces the earlier entries.
// Example: a pre-trigger of 2 is sent as 5 and 99 as 95. SetSingle gets flag 1 only when
// singleCapture is exactly 1.
void CNXDoc::queueStartupSequence()
{
    const DeviceSettings& s = settings_;
    queueDeviceCommand(EngineCommand::make(nx::op::InitialiseDevice));
    queueDeviceCommand(EngineCommand::make(nx::op::SetRate, s.rateIndex));
    queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, s.depthIndex));
    queueDeviceCommand(EngineCommand::withValue(nx::op::SetThresholdA, s.thresholdA));
    queueDeviceCommand(EngineCommand::withValue(nx::op::SetThresholdB, s.thresholdB));
    const std::uint16_t percent = std::clamp<std::uint16_t>(s.preTriggerPercent, 5, 95);
    queueDeviceCommand(EngineCommand::make(nx::op::SetPreTrigger, percent));
    queueDeviceCommand(EngineCommand::make(nx::op::SetTriggerAEnable, s.triggerAEnable));
    queueDeviceCommand(EngineCommand::make(nx::op::SetTriggerBEnable, s.triggerBEnable));
    queueDeviceCommand(EngineCommand::make(nx::op::SetTriggerLogic, s.triggerLogic));
    queueDeviceCommand(EngineCommand::withBlock(nx::op::SetTriggerBlockA, s.triggerBlock(0)));
    queueDeviceCommand(EngineCommand::withBlock(nx::op::SetTriggerBlockB, s.triggerBlock(1)));
    queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, runState_));
    queueDeviceCommand(EngineCommand::withFlag(nx::op::SetSingle, singleCapture_ == 1 ? 1 : 0));
}

// A command with opcode None is dropped, because the pass loops read None as the end of the queue.
void CNXDoc::queueDeviceCommand(const EngineCommand& command)
{
    if (command.opcode != nx::op::None)
        deviceQueue_.push(command);
}

void CNXDoc::queueDisplayCommand(const EngineCommand& command)
{
    if (command.opcode != nx::op::None)
        displayQueue_.push(command);
}

// The lambda runs under the queue's lock before the command is pushed, so a pass that pops
// ApplyBusList always finds the matching pendingBuses. `list` only has to live for the length of
// this call.
void CNXDoc::queueBusList(const CNXSignal& list)
{
    displayQueue_.push(EngineCommand::make(nx::op::ApplyBusList), [&] { pendingBuses_ = list; });
}

// The predicate never becomes true, so the wait ends only on timeout or on a stop request. The
// return value is false once stop was requested.
bool CNXDoc::sleepFor(std::stop_token& stop, std::chrono::milliseconds period)
{
    std::unique_lock lock(sleepMutex_);
    sleepWake_.wait_for(lock, stop, period, [] { return false; });
    return !stop.stop_requested();
}

// A pass that throws is skipped (and logged); the loop goes on, so a fault
// in one pass never ends the program.
void CNXDoc::deviceLoop(std::stop_token stop)
{
    // The 100 ms sleep comes after each pass, so one pass starts about every 100 ms plus the time
    // the pass itself takes.
    nx::PassGuard guard("device pass");
    while (!stop.stop_requested()) {
        guard.run([this] { runDevicePass(); });
        if (!sleepFor(stop, std::chrono::milliseconds(100)))
            break;
    }
}

void CNXDoc::displayLoop(std::stop_token stop)
{
    nx::PassGuard guard("display pass");
    while (!stop.stop_requested()) {
        guard.run([this] {
            if (runDisplayPass() != 0) {
                redrawNeeded_ = 0;
                if (sink_ != nullptr)
                    sink_->invalidateView();
            }
        });
        if (!sleepFor(stop, std::chrono::milliseconds(50)))
            break;
    }
}

void CNXDoc::startThreads()
{
    if (threadsRunning())
        return;
    deviceThread_ = std::jthread([this](std::stop_token stop) { deviceLoop(stop); });
    displayThread_ = std::jthread([this](std::stop_token stop) { displayLoop(stop); });
    post(nx::kMsgRepaintNames, 0, 0);
}

// Stop is requested on both threads before either is joined, so they wind down together. The empty
// jthreads left behind make threadsRunning false, and startThreads can then run again.
void CNXDoc::stopThreads()
{
    deviceThread_.request_stop();
    displayThread_.request_stop();
    if (deviceThread_.joinable())
        deviceThread_.join();
    if (displayThread_.joinable())
        displayThread_.join();
    deviceThread_ = std::jthread();
    displayThread_ = std::jthread();
}
