/*
 * Gets one capture for a command-line command, either from an instrument or from a capture file.
 * Session installs a simulated or USB backend and a clock, then the caller runs selectDevice,
 * applySettings and captureOnce in that order. applySettings resets the settings for device_, so
 * it needs the device chosen first. captureOnce relies on its first device pass carrying out the
 * commands applySettings queued. CommandCapture chooses between a file shown in a document of its
 * own and a Session, and onCommandCapture hands the resulting document to a command's work
 * function. Display data is read only under lockDisplayData, held in short scopes.
 */
#include "session.h"

#include "advance_spec.h"
#include "commands.h"
#include "progress.h"
#include "real_instruments.h"

#include <QZNXHard.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/files/CaptureOpen.h>
#include <nx/model/Channels.h>
#include <nx/sim/simulated_backend.h>
#include <nx/trigger/ApplyTrigger.h>
#include <nx/workspace/Workspace.h>

#include <cstdio>

namespace nx::cli {
namespace {

// The wait between loop iterations of captureOnce, slept on the session's clock rather than on the
// system clock.
constexpr std::chrono::milliseconds kDevicePassPeriod{100};

// Maps a parsed trigger onto the trigger module's inputs. busIndex is the displayedBuses record
// that the bus kinds refer to, and 0 for the other kinds. Advance leaves type at its default,
// because applySettings builds the inputs for that kind with advanceInputs and never uses this
// result for it.
nx::trigger::TriggerInputs triggerInputs(const TriggerSpec& spec, int busIndex)
{
    using namespace nx::trigger;
    TriggerInputs in;
    in.channel = spec.channel;
    in.bus = busIndex;
    in.value = spec.value;
    in.samples = spec.samples;
    in.edgeCode = spec.edge;
    switch (spec.kind) {
    case TriggerKind::Rise: in.type = kTypeRisingEdge; break;
    case TriggerKind::Fall: in.type = kTypeFallingEdge; break;
    case TriggerKind::Edge: in.type = kTypeEitherEdge; break;
    case TriggerKind::Data: in.type = kTypeData; break;
    case TriggerKind::Delay: in.type = kTypeDataDelay; break;
    case TriggerKind::DataEdge: in.type = kTypeDataEdge; break;
    case TriggerKind::Immediate: in.type = kTypeImmediately; break;
    case TriggerKind::Advance: break; // advanceInputs
    }
    return in;
}

// These kinds compare a masked value over several channels, so applySettings first adds a bus
// record with the trigger's mask for them.
bool isBusKind(TriggerKind k)
{
    return k == TriggerKind::Data || k == TriggerKind::Delay || k == TriggerKind::DataEdge;
}

} // namespace

bool readCaptureFile(const std::string& path, nx::files::OpenedCapture& file, Failure& failure)
{
    file = nx::files::openCapture(path, signalNames);
    if (!file.ok) {
        // The message is prefixed with the path, as in "run.nx: why".
        failure = {kFileError, path + ": " + file.error};
        return false;
    }
    // Warnings do not fail the read; they are printed and the capture is still returned.
    for (const std::string& warning : file.warnings)
        std::fprintf(stderr, "nxcli: %s: %s\n", path.c_str(), warning.c_str());
    return true;
}

namespace {

// The capture of `path` shown in a document of its own.
std::unique_ptr<CNXDoc> openInDocument(const std::string& path, Failure& failure, const PrepareDocument& prepare)
{
    nx::files::OpenedCapture file;
    if (!readCaptureFile(path, file, failure))
        return nullptr;
    auto doc = std::make_unique<CNXDoc>();
    // prepare runs before offerCapture, so whatever it sets on the document is in place for the
    // display passes that show the capture. When it returns false, its own failure stands and the
    // document is dropped.
    if (prepare && !prepare(*doc, file, failure))
        return nullptr;
    doc->offerCapture(std::move(file.capture));
    doc->runDisplayPass();
    doc->runDisplayPass(); // the recentre a shorter capture queues
    return doc;
}

} // namespace

bool CommandCapture::open(const Options& options, Failure& failure, const PrepareDocument& prepare)
{
    // A non-empty --in takes precedence: no Session is made and no backend is installed, and doc()
    // then returns the file's document.
    if (!options.in.empty()) {
        fromFile_ = openInDocument(options.in, failure, prepare);
        return fromFile_ != nullptr;
    }
    session_ = std::make_unique<Session>(options);
    // The && chain stops at the first failing step, whose failure is left in `failure`; the later
    // steps do not run.
    return session_->selectDevice(failure) && session_->applySettings(options.settings, failure) &&
           session_->captureOnce(options.timeout, failure);
}

int onCommandCapture(const Options& options, const std::function<int(CNXDoc& doc)>& work)
{
    CommandCapture capture;
    Failure failure;
    // On failure the work never runs, and report turns the failure code and message into the
    // command's status.
    if (!capture.open(options, failure))
        return report(failure.code, failure.message);
    return work(capture.doc());
}

Session::Session(const Options& options) : options_(options)
{
    // The clock chosen here is the one captureOnce measures its deadline against and
    // sleepBetweenPasses sleeps on.
    if (options.virtualClock)
        clock_ = std::make_shared<nx::VirtualClock>();
    else
        clock_ = std::make_shared<nx::SteadyClock>();
    // The backend is installed before the document is created.
    if (options.demo)
        sim_ = nx::sim::installSimulator(static_cast<std::size_t>(options.demoCount), clock_,
                                         options.demoScene.value_or(nx::sim::Scene::Default));
    else
        installUsbInstruments();
    doc_ = std::make_unique<CNXDoc>();
}

Session::~Session() = default;

std::vector<std::uint16_t> Session::scan()
{
    std::vector<std::uint16_t> found;
    // Probes each index from 0 to 31 in order and keeps those for which DevConnect returns 1, so
    // the result is ascending.
    for (std::uint16_t i = 0; i < 32; ++i)
        if (DevConnect(i) == 1)
            found.push_back(i);
    return found;
}

bool Session::selectDevice(Failure& failure)
{
    // The hint depends on whether the simulator is installed and is appended to both failure
    // messages below.
    const std::string hint = absentHint(sim_ != nullptr);
    if (options_.device) {
        // An explicit index is tried alone; there is no fallback to scanning when it does not
        // answer.
        if (DevConnect(static_cast<std::uint16_t>(*options_.device)) != 1) {
            failure = {kNoInstrument, "no instrument at device index " + std::to_string(*options_.device) + hint};
            return false;
        }
        device_ = static_cast<std::uint16_t>(*options_.device);
        return true;
    }
    const auto found = scan();
    if (found.empty()) {
        failure = {kNoInstrument, std::string("no instrument found") + hint};
        return false;
    }
    // Without --device, the lowest index that answers is used.
    device_ = found.front();
    return true;
}

bool Session::applySettings(const CaptureSettings& s, Failure& failure)
{
    CNXDoc& doc = *doc_;
    // The settings are reset first, so the workspace and the command-line values land on this
    // device's defaults and not on values left by an earlier call.
    doc.initialiseSettings(device_);
    if (options_.workspace) {
        using nx::workspace::LoadResult;
        const nx::workspace::WorkspaceOwners owners{&doc, &measure_, &viewOptions_, &side_};
        switch (nx::workspace::LoadWorkspace(owners, *options_.workspace)) {
        case LoadResult::Loaded:
            break;
        case LoadResult::NotWorkspaceName:
            failure = {kBadInput, *options_.workspace + ": This is not a workspace file ! (the name must end in .wnx)"};
            return false;
        case LoadResult::Refused:
            failure = {kBadInput, *options_.workspace +
                                      ": cannot load the workspace (missing, unreadable, another version or damaged)"};
            return false;
        }
    }
    // --bus replaces the buses (of the workspace, or the default bus); --name
    // renames on top of either.
    if (std::string err;
        !applyBusesAndNames(doc, options_.buses, options_.names, !options_.workspace, &err)) {
        failure = {kBadInput, err};
        return false;
    }
    // The start-up sequence is queued before the setting commands, so a device pass carries it out
    // first and the command-line settings follow it.
    doc.queueStartupSequence();

    // The same commands the control window queues.
    if (s.rate)
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, *s.rate));
    if (s.depth)
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, *s.depth));
    if (s.thresholdA)
        doc.queueDeviceCommand(EngineCommand::withValue(nx::op::SetThresholdA, *s.thresholdA));
    if (s.thresholdB)
        doc.queueDeviceCommand(EngineCommand::withValue(nx::op::SetThresholdB, *s.thresholdB));
    if (s.preTrigger)
        nx::trigger::ApplyPreTrigger(doc, *s.preTrigger);

    if (s.trigger) {
        int busIndex = 0;
        nx::trigger::TriggerInputs advance;
        // Each branch holds the display-data lock only while it reads or extends displayedBuses,
        // and releases it before ApplyTrigger runs.
        if (s.trigger->kind == TriggerKind::Advance) {
            // Its conditions need records of displayedBuses with their masks.
            const auto data = doc.lockDisplayData();
            advance = advanceInputs(*s.trigger, data.displayedBuses());
        } else if (isBusKind(s.trigger->kind)) {
            // The bus types need a record of displayedBuses with that mask.
            const auto data = doc.lockDisplayData();
            CNXSignal& buses = data.displayedBuses();
            // Appends a record with the trigger's mask and takes its index. For example, with two
            // buses shown, size becomes 3 and busIndex is 2.
            buses.AddBus(s.trigger->mask, 0, 1, 2);
            busIndex = static_cast<int>(buses.size()) - 1;
        }
        const auto r = nx::trigger::ApplyTrigger(
            doc, s.trigger->kind == TriggerKind::Advance ? advance : triggerInputs(*s.trigger, busIndex));
        // Any result other than Applied is reported as kBadInput.
        if (r != nx::trigger::TriggerResult::Applied) {
            failure = {kBadInput, "the trigger could not be applied"};
            return false;
        }
    }
    return true;
}

void Session::runPasses()
{
    doc_->runDevicePass();
    doc_->runDisplayPass();
}

void Session::sleepBetweenPasses() { clock_->sleepFor(kDevicePassPeriod); }

bool Session::captureOnce(std::optional<double> timeoutSeconds, Failure& failure)
{
    CNXDoc& doc = *doc_;
    // A capture shown already (of an earlier call) does not count; holding
    // it keeps its words from being handed to the new one.
    const SampleArray before = doc.lockDisplayData().shownCapture().samples;
    // Queues a single capture; the loop below then passes until it is shown.
    doc.queueDeviceCommand(EngineCommand::withFlag(nx::op::SetSingle, 1));

    double limit = 0;
    if (timeoutSeconds) {
        limit = *timeoutSeconds;
    } else {
        // Settings are applied in the first pass; the depth and rate asked for decide.
        const auto depthIndex = options_.settings.depth.value_or(doc.settings().depthIndex);
        const auto rateIndex = options_.settings.rate.value_or(doc.settings().rateIndex);
        const double period = isExternalClock(rateIndex) ? 1e-6 : samplePeriod(rateIndex);
        limit = 60.0 + depthSamples(depthIndex) * period;
    }
    const auto start = clock_->now();
    // Fractional seconds are converted to nanoseconds so they can be added to the clock's time
    // point.
    const auto deadline = start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::duration<double>(limit));

    Progress progress(doc.settings());
    // The loop ends only by one of the returns below: a new capture, a lost instrument, or the
    // deadline.
    for (bool first = true;; first = false) {
        runPasses();
        {
            const auto data = doc.lockDisplayData();
            // A capture counts only when it has samples and its array differs from the one held
            // before the single capture was queued.
            if (data.shownCapture().hasSamples() && data.shownCapture().samples != before)
                return true;
        }
        // The connection check is skipped on the first iteration, so only a loss seen after at
        // least one full pass fails the capture.
        if (!first && !doc.deviceConnected()) {
            failure = {kNoInstrument, "the instrument went away during the capture"};
            return false;
        }
        if (clock_->now() >= deadline) {
            // The limit is truncated to whole seconds in the message; 61.9 shows as "61".
            failure = {kTimeout, "no capture within " + std::to_string(static_cast<long long>(limit)) +
                                     " s (the trigger condition did not occur?)"};
            return false;
        }
        sleepBetweenPasses();
    }
}

std::vector<std::uint8_t> Session::receivedImage() const
{
    // With the simulator, its record of the last image sent to this device is copied out. Nothing
    // recorded gives an empty vector.
    if (sim_) {
        const auto image = sim_->lastImage(device_);
        if (!image)
            return {};
        return std::vector<std::uint8_t>(image->begin(), image->end());
    }
    const std::uint8_t* image = QZNX_RegisterImage(device_);
    // A null pointer from the library gives an empty vector; otherwise 84 bytes are copied from
    // it.
    return image ? std::vector<std::uint8_t>(image, image + 84) : std::vector<std::uint8_t>{};
}

} // namespace nx::cli
