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
#include <functional>
#include <memory>
#include <string>

namespace nx::sim {
class SimulatedBackend;
}
namespace nx::files {
struct OpenedCapture;
}

namespace nx::cli {

struct Failure {
    int code = kOk;
    std::string message;
};

// Reads the capture file, data export or value change dump at `path` and
// prints its warnings on standard error. False with kFileError and
// "PATH: why" in `failure`.
bool readCaptureFile(const std::string& path, nx::files::OpenedCapture& file, Failure& failure);

// Sets a document up from the file read before its capture is shown (the
// decoders it keeps, say).
using PrepareDocument = std::function<bool(CNXDoc& doc, const nx::files::OpenedCapture& file, Failure& failure)>;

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

// The capture a one-capture command looks at: read back with --in
// (readCaptureFile) into a document of its own and shown there, settled as
// the window shows it, else taken once from the instrument with the command
// line's settings.
class CommandCapture {
public:
    // False with the failure of reading, of `prepare` (for --in) or of the
    // instrument.
    bool open(const Options& options, Failure& failure, const PrepareDocument& prepare = {});
    CNXDoc& doc() { return fromFile_ ? *fromFile_ : session_->doc(); }

private:
    std::unique_ptr<CNXDoc> fromFile_;
    std::unique_ptr<Session> session_;
};

// `work`'s status on the command's capture (CommandCapture), or the status
// of the failure to get one (reported).
int onCommandCapture(const Options& options, const std::function<int(CNXDoc& doc)>& work);

} // namespace nx::cli
