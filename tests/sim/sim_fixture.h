#pragma once
// A simulated instrument at index 0 on a virtual clock, driven through the
// device library as the application drives it.
#include "QZNXHard.h"
#include "nx/sim/simulated_backend.h"

#include <gtest/gtest.h>

#include <vector>

namespace nxtest {

class SimFixture : public testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<nx::VirtualClock>();
        sim = nx::sim::installSimulator(1, clock, scene);
        InitDevice(0);
        setup(17, 2048, 50, 1.5, 1.5);
    }
    void TearDown() override { nx::driver::setBackend(nullptr); }

    void setup(std::uint16_t rateIndex, std::uint32_t depth, std::uint16_t percent, double thA, double thB)
    {
        Set_Sample_Rate(0, rateIndex);
        Set_SampleDepth(0, depth);
        Set_Pre_Tri(0, percent);
        Set_PWMV(0, thA, thB);
        Set_Trig_En(0, 0, 0);
        Set_Tri_Logic(0, 0);
        depth_ = depth;
    }

    // Arms, polls every `step` (plus the library's own pauses) until the
    // capture is complete, and fetches it. Empty when it never completes.
    std::vector<std::uint32_t> capture(std::chrono::milliseconds step = std::chrono::milliseconds(1),
                                       int maxPolls = 20000)
    {
        EXPECT_EQ(SetCmdNX(0), 1);
        for (int i = 0; i < maxPolls; ++i) {
            if (ReadCollectStatus(0) == 1) {
                std::vector<std::uint32_t> words(depth_);
                std::uint32_t progress = 0;
                EXPECT_EQ(ReadSrcDataPrivate(0, words.data(), depth_, 50, &progress), 1);
                EXPECT_EQ(progress, depth_);
                return words;
            }
            clock->advance(step);
        }
        ADD_FAILURE() << "capture never completed";
        return {};
    }

    nx::sim::CaptureInfo info() const
    {
        auto i = sim->captureInfo(0);
        EXPECT_TRUE(i.has_value());
        return i.value_or(nx::sim::CaptureInfo{});
    }

    nx::sim::Scene scene = nx::sim::Scene::Default; // set before SetUp runs
    std::shared_ptr<nx::VirtualClock> clock;
    nx::sim::SimulatedBackend* sim = nullptr;
    std::uint32_t depth_ = 2048;
};

// Bit deposit: compact value bits onto the set bits of the mask.
inline std::uint32_t deposit(std::uint32_t value, std::uint32_t mask)
{
    std::uint32_t out = 0;
    for (int b = 0; b < 32; ++b) {
        if ((mask >> b) & 1u) {
            out |= (value & 1u) << b;
            value >>= 1;
        }
    }
    return out;
}

inline bool bit(std::uint32_t w, int c)
{
    return (w >> c) & 1u;
}

} // namespace nxtest
