#pragma once
// One instrument driven through the document and its capture engine, with
// the passes run on this thread (no worker threads): the same commands, the
// same trigger model and the same device library calls as the application.
#include "options.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/clock.h>
#include <nx/measure/CMeasure.h>
#include <nx/view/frame.h>
#include <nx/workspace/WorkspaceSide.h>

#include <chrono>
#include <memory>
#include <string>

namespace nx::sim {
class SimulatedBackend;
}

namespace nx::cli {

struct Failure {
    int code = kOk;
    std::string message;
};

class Session {
public:
    // Installs the backend (simulated with --demo) and picks the instrument.
    explicit Session(const Options& options);
    ~Session();

    // Device indexes 0..31 that answer.
    static std::vector<std::uint16_t> scan();

    // Chooses the instrument (--device or the first found). Fails with kNoInstrument.
    bool selectDevice(Failure& failure);
    std::uint16_t device() const { return device_; }

    // Resets the settings, then loads the workspace file of --workspace or
    // gives the document its default bus, queues the start-up sequence and
    // then the commands of `settings`.
    bool applySettings(const CaptureSettings& settings, Failure& failure);

    // One device pass and one display pass.
    void runPasses();
    // Sleeps the engine's 100 ms between passes (on the session's clock).
    void sleepBetweenPasses();
    // Passes until a new capture is shown (one with samples that was not
    // shown before the call); kTimeout after `timeout`.
    bool captureOnce(std::optional<double> timeoutSeconds, Failure& failure);

    // The 84 bytes the instrument received last (the library's image when the
    // backend cannot tell). Empty when nothing was sent.
    std::vector<std::uint8_t> receivedImage() const;

    CNXDoc& doc() { return *doc_; }
    // The parts of the set-up a view would hold: marks, view options, and
    // the measurements and decoder settings of a workspace file.
    CMeasure& measure() { return measure_; }
    nx::view::ViewOptions& viewOptions() { return viewOptions_; }
    nx::workspace::WorkspaceSide& workspaceSide() { return side_; }
    bool demo() const { return sim_ != nullptr; }

private:
    Options options_;
    std::shared_ptr<nx::Clock> clock_;
    nx::sim::SimulatedBackend* sim_ = nullptr;
    std::unique_ptr<CNXDoc> doc_;
    CMeasure measure_;
    nx::view::ViewOptions viewOptions_;
    nx::workspace::WorkspaceSide side_;
    std::uint16_t device_ = 0;
};

} // namespace nx::cli
