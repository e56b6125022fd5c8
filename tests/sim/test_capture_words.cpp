// The words a capture brings back, end to end through the device library,
// stay exactly what they were: each case arms the instrument of a scene at a
// fixed time on the virtual clock, fetches the capture and hashes its words.
// The figures were taken before the instrument learnt to send runs of
// packets and to fill them in bulk; a change to any sample of these
// captures changes them. The captures are long enough to span several runs.
#include "QZNXHard.h"
#include "nx/sim/signals.h"
#include "nx/sim/simulated_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using nx::sim::Scene;
namespace ch = nx::sim::channel;

// FNV-1a over the words' bytes, least significant first.
std::uint64_t wordHash(const std::vector<std::uint32_t>& words)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Case {
    const char* name;
    Scene scene;
    std::uint16_t rateIndex;
    std::uint32_t depth;
    std::uint16_t preTriggerPercent;
    double thresholdA;
    double thresholdB;
    int edgeChannel;                 // a rising edge there triggers; -1: no trigger
    std::chrono::milliseconds armAt; // on the virtual clock
    std::uint64_t hash;
    std::int64_t triggerSample;
};

TEST(SimCaptureWords, CapturesOfEveryShownSceneKeepTheirWords)
{
    const Case cases[] = {
        {"default 400 MS/s", Scene::Default, 0, 1'000'003, 50, 1.5, 1.5, -1, std::chrono::milliseconds(3),
         0xe70c73e1e94ba62aull, 500001},
        {"default 400 MS/s, edge trigger", Scene::Default, 0, 600'001, 10, 1.5, 1.5, ch::kUartTx,
         std::chrono::milliseconds(11), 0x99c71dc86a401f64ull, 77500},
        {"default 100 MS/s, B forced high", Scene::Default, 4, 400'000, 50, 2.5, -1.0, -1,
         std::chrono::milliseconds(250), 0xd254b13b5ce1f63bull, 200000},
        {"intermittent 2 MS/s", Scene::Intermittent, 17, 700'000, 50, 1.5, 1.5, -1,
         std::chrono::milliseconds(120), 0x8e8f0843cfc22ac2ull, 350000},
        {"intermittent 400 MS/s", Scene::Intermittent, 0, 300'000, 50, 1.5, 1.5, -1,
         std::chrono::milliseconds(1), 0x4c7b3cfc392a8c39ull, 150000},
        {"buses 100 MS/s", Scene::Buses, 4, 524'288, 50, 1.5, 1.5, -1, std::chrono::milliseconds(7),
         0x031f05cb68f298e3ull, 262144},
        {"buses 1.5625 MS/s, A not read", Scene::Buses, 18, 262'399, 25, 3.7, 1.5, -1,
         std::chrono::milliseconds(40), 0xec73056ef8ee3a43ull, 65599},
        {"default, external clock A", Scene::Default, 33, 300'000, 50, 1.5, 1.5, -1, std::chrono::milliseconds(5),
         0xb913ef9a543fd882ull, 150000},
        {"protocols 50 MS/s", Scene::Protocols, 6, 333'333, 50, 1.5, 1.5, -1, std::chrono::milliseconds(2),
         0x42e286a158c16eceull, 166666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<nx::VirtualClock>();
        auto* sim = nx::sim::installSimulator(1, clock, c.scene);
        InitDevice(0);
        Set_Sample_Rate(0, c.rateIndex);
        Set_SampleDepth(0, c.depth);
        Set_Pre_Tri(0, c.preTriggerPercent);
        Set_PWMV(0, c.thresholdA, c.thresholdB);
        Set_Tri_Logic(0, 0);
        if (c.edgeChannel >= 0) {
            const TrigParameterBlock edge{{std::uint32_t(c.edgeChannel), 0, 0xFFFF, 0, 0xFFFFFFFF, 0, 10, 1, 0,
                                           0xFFFFFFFF, 1000, 2}};
            Set_Trig_Parameter(0, 0, &edge);
            Set_Trig_En(0, 1, 0);
        } else {
            Set_Trig_En(0, 0, 0);
        }
        clock->advance(c.armAt);
        ASSERT_EQ(SetCmdNX(0), 1);
        bool complete = false;
        for (int poll = 0; poll < 5000 && !complete; ++poll) {
            complete = ReadCollectStatus(0) == 1;
            if (!complete)
                clock->advance(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(complete);
        std::vector<std::uint32_t> words(c.depth);
        std::uint32_t progress = 0;
        ASSERT_EQ(ReadSrcDataPrivate(0, words.data(), c.depth, c.preTriggerPercent, &progress), 1);
        EXPECT_EQ(progress, c.depth);
        EXPECT_EQ(wordHash(words), c.hash) << std::hex << "0x" << wordHash(words);
        EXPECT_EQ(sim->captureInfo(0)->triggerSample, c.triggerSample);
        nx::driver::setBackend(nullptr);
    }
}

} // namespace
