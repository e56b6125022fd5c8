// The fast sample stream (tables and runs) against the plain reading of
// the signals one sample at a time, on seeded random starts, rates and
// thresholds.
#include "nx/sim/configuration.h"
#include "sample_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace nx::sim;

namespace {

// Sample periods in the same time unit as t0 and readLevels, in picoseconds as the signals tests
// count time; the list ends with 4'000'000 a second time and with 1'234'567, which is not a round
// figure.
const std::int64_t kPeriods[] = {2'500,     3'125,     5'000,      6'000,      10'000,      12'500,
                                 20'000,    25'000,    40'000,     50'000,     80'000,      100'000,
                                 160'000,   200'000,   250'000,    320'000,    400'000,     500'000,
                                 624'000,   800'000,   1'000'000,  1'280'000,  1'600'000,   2'000'000,
                                 4'000'000, 8'000'000, 16'000'000, 32'000'000, 62'500'000,  125'000'000,
                                 250'000'000, 500'000'000, 1'000'000'000, 4'000'000, 1'234'567};

const double kThresholds[] = {1.5, 1.7, 2.5, 3.7, -1.0, 0.5};

} // namespace

TEST(SimSampleStream, MatchesPlainSampling)
{
    // A fixed seed makes every round reproducible; a failure names its period, round and sample.
    std::mt19937_64 rng(7316);
    for (std::int64_t period : kPeriods) {
        for (int round = 0; round < 6; ++round) {
            // t0 falls in [-1e12, 4e15 - 1e12), so some starts are negative.
            const std::int64_t t0 = std::int64_t(rng() % 4'000'000'000'000'000ull) - 1'000'000'000'000;
            const double thA = kThresholds[rng() % 6];
            const double thB = kThresholds[rng() % 6];
            const ReadMasks masks = readMasks(thA, thB);
            // Small and large expected lengths choose tables or runs.
            const std::uint64_t needed = round % 2 ? 1u << 20 : 100;
            auto plan = std::make_shared<const SamplePlan>(t0, period, masks, needed);
            // first ranges over -1 .. 2'999'998, so a stream may begin one sample before t0.
            const std::int64_t first = std::int64_t(rng() % 3'000'000) - 1;
            SampleStream stream(plan, first);
            std::vector<std::uint32_t> got(5000);
            std::size_t at = 0;
            while (at < got.size()) {
                // Chunks of 1 to 300 samples, cut to what remains (e.g. at = 4900 allows at most
                // 100), so the stream must carry its place across fill calls.
                const std::size_t n = std::min<std::size_t>(got.size() - at, 1 + rng() % 300);
                stream.fill(got.data() + at, n);
                at += n;
            }
            for (std::size_t i = 0; i < got.size(); ++i) {
                // The plain reading at the sample's own time is the reference each stream word
                // must equal.
                const std::int64_t t = t0 + (first + std::int64_t(i)) * period;
                ASSERT_EQ(got[i], readLevels(t, thA, thB))
                    << "period " << period << " round " << round << " sample " << i;
            }
        }
    }
}
