#pragma once
// The document: the instrument's settings, the capture engine (two command
// queues, the device thread and the display-preparation thread), the capture
// store and the display data the view paints from.
//
// Threads and locks. The user-interface thread queues commands and reads;
// the device thread (a pass every 100 ms) is the only caller of the device
// library; the display-preparation thread (a pass every 50 ms) publishes
// captures and applies display commands. Shared data is guarded by four
// binary locks (device queue, display queue, capture hand-over, display
// data); no thread holds two at once. Single flags and settings are atomics
// that any thread may read without a lock.
//
// Opening, as the view does it:
//     doc.setMessageSink(&sink);            // optional: setDisplayPreparer(&preparer)
//     doc.initialiseSettings(deviceIndex);
//     ... load the workspace, or doc.initialiseSettings(...) again and doc.addDefaultBus();
//     doc.queueStartupSequence();
//     doc.startThreads();                   // also posts 1126 once
// Closing: the destructor (or stopThreads()) stops both threads and waits
// for them; no pass starts once stopping has begun.
#include "nx/acquisition/CaptureObserver.h"
#include "nx/acquisition/CaptureRecord.h"
#include "nx/acquisition/CommandQueue.h"
#include "nx/acquisition/DeviceSettings.h"
#include "nx/acquisition/DisplayPreparer.h"
#include "nx/acquisition/EngineCommand.h"
#include "nx/acquisition/HandOverSlot.h"
#include "nx/acquisition/MessageSink.h"
#include "nx/model/CNXSignal.h"

#include <nx/decoders/DecoderSettings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

class CNXDoc;

// Holds the document's display-data lock for its lifetime and gives access
// to what that lock guards. Keep it short: the display-preparation thread
// waits for it when it swaps new data in.
class DisplayDataAccess {
public:
    explicit DisplayDataAccess(CNXDoc& doc);
    ~DisplayDataAccess();
    DisplayDataAccess(const DisplayDataAccess&) = delete;
    DisplayDataAccess& operator=(const DisplayDataAccess&) = delete;

    const CaptureRecord& shownCapture() const;
    // Readers use this, and so do the decoders and the workspace reader,
    // which change it (whoever appends a record outside a rebuild also keeps
    // the view's reduced per-record list parallel).
    CNXSignal& displayedBuses() const;

private:
    CNXDoc& doc_;
};

class CNXDoc {
public:
    CNXDoc();
    ~CNXDoc();
    CNXDoc(const CNXDoc&) = delete;
    CNXDoc& operator=(const CNXDoc&) = delete;

    // ---- wiring; set before startThreads, must outlive the threads
    void setMessageSink(nx::MessageSink* sink) { sink_ = sink; }
    void setDisplayPreparer(nx::DisplayPreparer* preparer) { preparer_ = preparer; }
    // Told of every capture taken from the instrument (the capture history,
    // Stop When), each capture to each observer in the order they were added.
    void addCaptureObserver(nx::CaptureObserver* observer) { observers_.push_back(observer); }

    // ---- opening and closing
    // Sets the device index and resets the settings to their defaults.
    void initialiseSettings(std::uint16_t deviceIndex);
    // displayedBuses gets the default bus (all channels, expanded).
    void addDefaultBus();
    // Queues 14, 1, 2, 3, 4, 5 (clamped to 5..95), 6, 7, 8, 9, 10, 12, 13
    // from the settings and the engine state.
    void queueStartupSequence();
    void startThreads();
    // Stops both threads and waits for them. Safe to call more than once.
    void stopThreads();
    bool threadsRunning() const { return deviceThread_.joinable(); }

    // ---- queues (any thread)
    void queueDeviceCommand(const EngineCommand& command);
    void queueDisplayCommand(const EngineCommand& command);
    // Shows a capture that did not come from the instrument (one read back
    // from a file, or one of the capture history) at the next display pass,
    // whether or not new captures are followed. The capture observer is not
    // told of it. An invalid record is never taken.
    void offerCapture(CaptureRecord capture);
    // On (the default): each new capture from the instrument is shown. Off:
    // new captures go to the capture observer only and the shown one stays.
    void setFollowNewest(bool follow) { followNewest_ = follow; }
    bool followNewest() const { return followNewest_; }
    // Bus Setup OK: stores `list` as pendingBuses and queues Apply Bus List
    // (19), under the display queue's lock.
    void queueBusList(const CNXSignal& list);

    // ---- one pass each; the worker threads loop on these. Tests drive them
    // directly on a document whose threads were never started.
    void runDevicePass();
    // Returns redrawNeeded; the thread loop then clears it and invalidates the view.
    int runDisplayPass();

    // ---- the device object
    DeviceSettings& settings() { return settings_; }
    const DeviceSettings& settings() const { return settings_; }

    // ---- engine state, readable from any thread without a lock
    std::uint16_t runState() const { return runState_; }
    std::int32_t deviceConnected() const { return deviceConnected_; }
    std::int32_t singleCapture() const { return singleCapture_; }
    std::int32_t armNeeded() const { return armNeeded_; }

    // ---- display state; written by the display-preparation thread only,
    // readable from any thread without a lock (command guards)
    std::uint32_t centreSample() const { return centreSample_; }
    double zoom() const { return zoom_; }
    double requestedZoom() const { return requestedZoom_; }
    double zoomFactor() const { return zoomFactor_; }
    // Sample count of the shown capture (also when it holds no samples).
    std::uint32_t shownSampleCount() const { return shownSampleCount_; }
    std::int32_t prepareNeeded() const { return prepareNeeded_; }
    std::int32_t redrawNeeded() const { return redrawNeeded_; }
    std::int32_t busListChanged() const { return busListChanged_; }

    // ---- state of the user-interface thread
    std::atomic<std::int32_t> firstVisibleRow{0};
    std::int32_t selectedRecord = -1; // index in displayedBuses; -1: none

    // ---- workspace loading (user-interface thread)
    // Replaces displayedBuses and the horizontal display state in one hold of
    // the display-data lock: requestedZoom becomes `zoom`, the display
    // preparer is told the reduced data no longer fits, and the next display
    // pass rebuilds the display for the new records and zoom. A bus list or
    // zoom being applied by the display-preparation thread meanwhile is
    // superseded.
    void replaceDisplayState(CNXSignal buses, std::uint32_t centreSample, double zoomFactor, double zoom);
    // The engine flags a workspace file carries; runState becomes 1
    // (capturing). The start-up sequence queued next sends them on.
    void restoreEngineState(std::int32_t singleCapture, std::int32_t deviceConnected);

    // ---- the three decoder settings objects (user-interface thread)
    nx::decoders::DecoderSettings& decoderSettings() { return decoderSettings_; }
    const nx::decoders::DecoderSettings& decoderSettings() const { return decoderSettings_; }

    // Takes the display-data lock (waiting as long as needed).
    DisplayDataAccess lockDisplayData() { return DisplayDataAccess(*this); }

private:
    friend class DisplayDataAccess;

    void post(int message, std::intptr_t wParam, std::intptr_t lParam);
    void applyDeviceCommand(const EngineCommand& command);
    void handOverCapture();
    void clearShownCapture();
    void takeOver();
    void applyDisplayCommand(const EngineCommand& command);
        void publish();
    void deviceLoop(std::stop_token stop);
    void displayLoop(std::stop_token stop);
    bool sleepFor(std::stop_token& stop, std::chrono::milliseconds period);

    nx::MessageSink* sink_ = nullptr;
    nx::DisplayPreparer* preparer_ = nullptr;
    std::vector<nx::CaptureObserver*> observers_;

    DeviceSettings settings_;
    nx::decoders::DecoderSettings decoderSettings_;

    // Engine state.
    std::atomic<std::uint16_t> runState_{1};
    std::atomic<std::int32_t> deviceConnected_{0};
    std::atomic<std::int32_t> armNeeded_{1};
    std::atomic<std::int32_t> singleCapture_{0};
    std::atomic<std::int32_t> levelsUpdated_{0};

    nx::CommandQueue deviceQueue_{nx::CommandQueue::Key::Opcode};
    nx::CommandQueue displayQueue_{nx::CommandQueue::Key::OpcodeAndParameter};
    nx::HandOverSlot slot_;
    std::atomic<bool> followNewest_{true};
    std::mutex offeredMutex_; // guards offered_ only; never held with another lock
    CaptureRecord offered_;

    // Display state.
    std::atomic<double> zoomFactor_{2.0};
    std::atomic<double> zoom_{1.0};
    std::atomic<double> requestedZoom_{1.0};
    std::atomic<std::uint32_t> centreSample_{1024};
    std::atomic<std::uint32_t> shownSampleCount_{2048};
    std::atomic<std::int32_t> prepareNeeded_{0};
    std::atomic<std::int32_t> redrawNeeded_{0};
    std::atomic<std::int32_t> busListChanged_{0};
    // Set (under the display-data lock) by replaceDisplayState, taken by the
    // next display pass.
    std::atomic<std::int32_t> displayStateReplaced_{0};

    // Guarded by the display-data lock.
    nx::BinaryLock displayLock_;
    CaptureRecord shown_;
    std::uint64_t shownGeneration_ = 0; // moves on when a run start clears the shown capture
    CNXSignal displayedBuses_;

    // Display-preparation thread only.
    CaptureRecord working_;
    bool workingFromShown_ = false;
    std::uint64_t workingGeneration_ = 0;
    CNXSignal stagedBuses_;
    // Guarded by the display queue's lock.
    CNXSignal pendingBuses_;

    std::mutex sleepMutex_;
    std::condition_variable_any sleepWake_;
    std::jthread deviceThread_;
    std::jthread displayThread_;
};
