#pragma once
// A long run of the whole capture path on the simulated instrument: the
// engine with the view's reduction, rate and depth changes, zoom and scroll
// commands, bus list changes, painted frames and measurement refreshes, as
// a user at the bench would cause them. Resident memory is sampled as it
// goes, so a run shows whether memory stays flat.
//
// On the real clock the engine's own threads run and the caller's thread
// plays the user interface. On a virtual clock the passes are driven one by
// one (100 ms of instrument time each), so hours of instrument time run in
// seconds and always the same way.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace nx::soak {

struct SoakOptions {
    std::chrono::milliseconds duration{std::chrono::minutes(60)}; // instrument time
    bool virtualClock = false;
    std::uint32_t seed = 1;
    // Deepest depth index used (9 is 64M); captures are also kept to at most
    // maxCaptureSeconds of instrument time so slow rates come round too.
    int maxDepthIndex = 9;
    double maxCaptureSeconds = 1.0;
    // The run starts with each depth in turn at the fastest rate (2 s each);
    // resident memory is taken after that, or after this share of the run
    // if later, as the figure the end is compared with.
    double warmUpShare = 0.1;
    std::FILE* progress = nullptr; // a line per sample when set
};

struct SoakReport {
    long startKiB = 0;  // resident memory when the run began
    long warmKiB = 0;   // after the warm-up
    long endKiB = 0;    // at the end
    long peakKiB = 0;   // highest sample
    std::uint64_t captures = 0;  // captures shown
    std::uint64_t commands = 0;  // commands queued
    std::uint64_t frames = 0;    // frames painted
    std::uint64_t refreshes = 0; // measurement refreshes
};

// Resident memory of this process, in KiB, after the allocator has given
// back what it holds free (so the figure follows what the program keeps).
long residentKiB();

// Needs a QGuiApplication (frames are painted with text).
SoakReport runSoak(const SoakOptions& options);

} // namespace nx::soak
