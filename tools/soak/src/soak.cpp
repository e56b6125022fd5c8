/*
 * Drives the simulated instrument through a long, seeded, random run and reports resident memory.
 * runSoak builds a document with a reducing preparer and steps through ticks of 100 ms of
 * instrument time. In each tick a User may queue device, display and bus commands, and a Screen
 * paints a frame, refreshes measurements and counts new captures. On the virtual clock the passes
 * run by hand between clock steps; otherwise the document's threads run and the loop only keeps
 * time. The simulator is installed before the document exists and removed after it is gone.
 */
#include "nx/soak/soak.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/clock.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/CNXSignal.h>
#include <nx/sim/simulated_backend.h>
#include <nx/surface.h>
#include <nx/view/document_source.h>
#include <nx/view/frame.h>
#include <nx/view/reducing_preparer.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <thread>

namespace nx::soak {

long residentKiB()
{
    // The second field of /proc/self/statm is the resident page count, which is scaled by the page
    // size; for example, 4096-byte pages count 4 KiB each.
    malloc_trim(0); // what the allocator holds free is not the program's
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

namespace {

class NullSink final : public nx::MessageSink {
public:
    void post(int, std::intptr_t, std::intptr_t) override {}
    void invalidateView() override {}
};

// What the user does: one action per call, chosen at random.
class User {
public:
    User(CNXDoc& doc, const SoakOptions& o) : doc_(doc), o_(o), rng_(o.seed) {}

    // A rate and a depth whose capture takes at most maxCaptureSeconds.
    void changeRateAndDepth()
    {
        const int rate = std::uniform_int_distribution<int>(0, 32)(rng_); // internal clocks
        int depth = std::uniform_int_distribution<int>(0, o_.maxDepthIndex)(rng_);
        // Steps the depth down until samples times the rate's period fits within
        // maxCaptureSeconds; depth 0 is kept even if it does not fit.
        while (depth > 0 && depthList[depth].samples * rateList[rate].period > o_.maxCaptureSeconds)
            --depth;
        setRateAndDepth(rate, depth);
    }

    void setRateAndDepth(int rate, int depth)
    {
        queueDevice(EngineCommand::make(nx::op::SetRate, static_cast<std::uint16_t>(rate)));
        queueDevice(EngineCommand::make(nx::op::SetDepth, static_cast<std::uint16_t>(depth)));
    }

    void act()
    {
        // The count is at least 1, so the scroll range 0..count-1 and the division by count stay
        // valid before any capture is shown.
        const std::uint32_t count = std::max<std::uint32_t>(doc_.shownSampleCount(), 1);
        // There are ten equal outcomes: 1 in 10 changes rate and depth, 2 zoom in, 2 zoom out, 1
        // sets a zoom, 2 scroll, 1 changes the bus list and 1 sets the trigger.
        switch (std::uniform_int_distribution<int>(0, 9)(rng_)) {
        case 0:
            changeRateAndDepth();
            break;
        case 1:
        case 2:
            queueDisplay(EngineCommand::make(nx::op::ZoomIn));
            break;
        case 3:
        case 4:
            queueDisplay(EngineCommand::make(nx::op::ZoomOut));
            break;
        case 5: // zoom all, or a zoom between all and 1 pixel per sample
            // For example, with 2048 samples shown, a factor of 1 gives 800/2048, about 0.39.
            queueDisplay(EngineCommand::withValue(
                nx::op::SetZoom, 800.0 / count * std::uniform_real_distribution<double>(1.0, 50.0)(rng_)));
            break;
        case 6:
        case 7: // scroll
            queueDisplay(EngineCommand::withPosition(
                nx::op::SetCentre, std::uniform_int_distribution<std::uint32_t>(0, count - 1)(rng_)));
            break;
        case 8: { // Bus Setup: the default bus and a few small ones
            CNXSignal list;
            AddDefaultBus(list);
            const int extra = std::uniform_int_distribution<int>(0, 6)(rng_);
            for (int i = 0; i < extra; ++i)
                list.AddBus(0xFu << (4 * i), 0, 1, i % 3);
            doc_.queueBusList(list);
            // The bus list bypasses the counting helpers, so it is counted here instead.
            ++commands;
            break;
        }
        default: // trigger edge on a clock channel, or none
            queueDevice(EngineCommand::make(nx::op::SetTriggerAEnable,
                                            static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 1)(rng_))));
            queueDevice(EngineCommand::make(nx::op::ForceTrigger));
            break;
        }
    }

    std::uint64_t commands = 0;

private:
    void queueDevice(const EngineCommand& c)
    {
        doc_.queueDeviceCommand(c);
        ++commands;
    }
    void queueDisplay(const EngineCommand& c)
    {
        doc_.queueDisplayCommand(c);
        ++commands;
    }

    CNXDoc& doc_;
    const SoakOptions& o_;
    std::mt19937 rng_;
};

// The user-interface side of one tick: paint a frame, refresh the
// measurements, count a newly shown capture.
class Screen {
public:
    // One 1200 by 600 surface is reused for every frame. The four measurements are added once and
    // then refreshed on every tick.
    Screen(CNXDoc& doc, nx::view::ReducingPreparer& preparer) : doc_(doc), source_(doc, &preparer), surface_(1200, 600)
    {
        measure_.setDocument(&doc);
        measure_.measurements().push_back({kPointT, 1, kInterval, 0, 0});
        measure_.measurements().push_back({1, 2, kTransitions, 6, 1});
        measure_.measurements().push_back({1, 2, kCycles, 10, 2});
        measure_.measurements().push_back({1, 2, kRate, 12, 3});
    }

    void tick()
    {
        nx::view::FrameInput input;
        input.source = &source_;
        input.marks = &measure_.marks();
        nx::view::paintFrame(surface_, nx::view::Rect{0, 0, 1200, 600}, input);
        ++frames;
        measure_.RefreshMeasurements();
        ++refreshes;
        const CaptureRecord shown = doc_.lockDisplayData().shownCapture();
        // The sample buffer's address tells captures apart, so a capture shown over many ticks is
        // counted only once; last_ is only compared, never read through.
        if (shown.hasSamples() && shown.samples.get() != last_) {
            last_ = shown.samples.get();
            ++captures;
        }
    }

    std::uint64_t frames = 0, refreshes = 0, captures = 0;

private:
    CNXDoc& doc_;
    nx::view::DocumentFrameSource source_;
    nx::Surface surface_;
    CMeasure measure_;
    const void* last_ = nullptr;
};

} // namespace

SoakReport runSoak(const SoakOptions& o)
{
    SoakReport report;
    report.startKiB = residentKiB();
    // Stays null on the real clock; it is passed to the simulator in either case.
    std::shared_ptr<nx::VirtualClock> virtualClock;
    if (o.virtualClock)
        virtualClock = std::make_shared<nx::VirtualClock>();
    nx::sim::installSimulator(1, virtualClock);
    {
        NullSink sink;
        nx::view::ReducingPreparer preparer;
        CNXDoc doc;
        doc.setMessageSink(&sink);
        doc.setDisplayPreparer(&preparer);
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        doc.queueStartupSequence();
        User user(doc, o);
        Screen screen(doc, preparer);

        // One tick is 100 ms of instrument time: a device pass, two display
        // passes, a painted frame and a measurement refresh; the user acts
        // about once a second and changes rate and depth every ten.
        const long ticks = std::max<long>(1, o.duration.count() / 100);
        // The warm-up starts with every depth in turn at the fastest rate,
        // so the largest arrays have been through the allocator once.
        const long sweepTicks = 20L * (o.maxDepthIndex + 1);
        // For a 60-minute run at depth index 9: 36000 ticks, a 200-tick sweep, warm-up at tick
        // 3600 and a memory sample every 360 ticks. If the run has no more than warmTicks ticks,
        // warmKiB stays 0.
        const long warmTicks = std::max(sweepTicks, static_cast<long>(ticks * o.warmUpShare));
        const long sampleEvery = std::max<long>(1, ticks / 100);
        // Uses the same seed as the User but a different stream, so a given seed repeats the same
        // choices.
        std::mt19937 rng(o.seed * 7 + 1);
        const auto started = std::chrono::steady_clock::now();
        if (!o.virtualClock)
            doc.startThreads();
        for (long t = 0; t < ticks; ++t) {
            if (o.virtualClock) {
                // Splits the tick into two 50 ms halves with a display pass after each; the device
                // pass runs only after the first half.
                virtualClock->advance(std::chrono::milliseconds(50));
                doc.runDevicePass();
                doc.runDisplayPass();
                virtualClock->advance(std::chrono::milliseconds(50));
                doc.runDisplayPass();
            } else {
                // Sleeps until an absolute deadline, so work done in one tick does not push later
                // ticks back.
                std::this_thread::sleep_until(started + std::chrono::milliseconds(100) * (t + 1));
            }
            if (t < sweepTicks) {
                // During the sweep, every 20 ticks sets the fastest rate with the next depth, from
                // depth 0 at t = 0 to depth 9 at t = 180. After that, rate and depth change every
                // 100 ticks, and on other ticks act has a 1 in 10 chance.
                if (t % 20 == 0)
                    user.setRateAndDepth(0, static_cast<int>(t / 20));
            } else if (t % 100 == 0)
                user.changeRateAndDepth();
            else if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
                user.act();
            screen.tick();
            if (t == warmTicks)
                report.warmKiB = residentKiB();
            if (t % sampleEvery == 0) {
                const long now = residentKiB();
                report.peakKiB = std::max(report.peakKiB, now);
                if (o.progress != nullptr) {
                    std::fprintf(o.progress, "%8.1f s  resident %ld KiB  captures %llu\n", t / 10.0, now,
                                 static_cast<unsigned long long>(screen.captures));
                    std::fflush(o.progress);
                }
            }
        }
        // Runs on both clocks. The counts are taken before the last memory figure, and that figure
        // also feeds into the peak.
        doc.stopThreads();
        report.captures = screen.captures;
        report.frames = screen.frames;
        report.refreshes = screen.refreshes;
        report.commands = user.commands;
        report.endKiB = residentKiB();
        report.peakKiB = std::max(report.peakKiB, report.endKiB);
    }
    nx::driver::setBackend(nullptr);
    return report;
}

} // namespace nx::soak
