// The short soak: five minutes of instrument time on a virtual clock, with
// rate and depth changes, zoom, scroll, bus lists, frames and measurements.
// Resident memory after the warm-up and at the end stay together.
#include "nx/soak/soak.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {
void ensureGuiApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nx-soak-test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv); // never destroyed
        (void)app;
    }
}
} // namespace

TEST(SoakTest, MemoryStaysFlatOverFiveMinutesOfCapturing)
{
    ensureGuiApp();
    nx::soak::SoakOptions o;
    o.duration = std::chrono::minutes(5);
    o.virtualClock = true;
    o.seed = 5;
    o.maxDepthIndex = 5; // up to 1M samples: the test stays quick
    o.warmUpShare = 0.25;
    const nx::soak::SoakReport r = nx::soak::runSoak(o);
    EXPECT_GT(r.captures, 100u);
    EXPECT_GT(r.commands, 200u);
    EXPECT_EQ(r.frames, 3000u);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine make the resident size meaningless";
#endif
    // A leak of one capture array (4 MiB at 1M samples), or of the reduced
    // data, per capture would add hundreds of MiB by the end.
    EXPECT_LT(r.endKiB - r.warmKiB, 16 * 1024) << "after warm-up " << r.warmKiB << " KiB, end " << r.endKiB << " KiB";
}
