// A deliberate data race: two threads bump one plain counter with no lock.
// Built only with -DNX_TSAN_CANARY=ON, so that `tools/sanitize.sh tsan-canary`
// can show that the ThreadSanitizer run fails when our own code races.
#include <gtest/gtest.h>

#include <thread>

namespace {

int shared_counter = 0;

void bump(int times)
{
    for (int i = 0; i < times; ++i)
        shared_counter = shared_counter + 1;
}

} // namespace

TEST(TsanCanary, UnlockedCounterIsARace)
{
    {
        std::jthread first(bump, 100000);
        std::jthread second(bump, 100000);
    }
    EXPECT_GT(shared_counter, 0);
}
