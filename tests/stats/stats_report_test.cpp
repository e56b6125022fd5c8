// The figures and the JSON text of the statistics: seconds at a known rate,
// samples on an external clock, nulls for empty sets.
#include <nx/stats/StatsReport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using nx::stats::channelStats;
using nx::stats::statsJson;
using nx::stats::statsReport;

// A capture whose `channel` takes the levels of the text, one a sample.
std::vector<std::uint32_t> fromLevels(const std::string& levels, int channel)
{
    std::vector<std::uint32_t> words;
    for (char c : levels)
        words.push_back(c == '1' ? 1u << channel : 0u);
    return words;
}

TEST(StatsReport, JsonInSecondsAtAKnownRate)
{
        // Edges at 3, 5, 9 and 11, half a second a sample.
    const auto words = fromLevels("00011000011000", 2);
    const auto report = statsReport(channelStats(words, 2, 0, 14), "A1", 0.5);
    EXPECT_EQ(statsJson(report),
              "{\"channel\":\"A1\",\"from\":0,\"to\":14,\"edges\":4,"
              "\"high\":{\"count\":2,\"min\":1,\"max\":1,\"mean\":1,\"stddev\":0},"
              "\"low\":{\"count\":1,\"min\":2,\"max\":2,\"mean\":2,\"stddev\":0},"
              "\"period\":{\"count\":1,\"min\":3,\"max\":3,\"mean\":3},"
              "\"frequency\":0.3333333333333333,\"duty\":0.3333333333333333,\"unit\":\"seconds\"}");
}

TEST(StatsReport, SpreadOfWidthsAndSmallTimes)
{
    // High pulses of 1 and 3 samples at 10 ns: mean 20 ns, deviation 10 ns;
    // one period of 30 ns.
    const auto words = fromLevels("0100111000", 4);
    const auto r = statsReport(channelStats(words, 4, 0, 10), "A2", 10e-9);
    EXPECT_EQ(r.high.count, 2u);
    EXPECT_NEAR(*r.high.mean, 20e-9, 1e-18);
    EXPECT_NEAR(*r.high.stddev, 10e-9, 1e-18);
    EXPECT_NEAR(*r.period.mean, 30e-9, 1e-18);
    EXPECT_NEAR(*r.frequency, 1 / 30e-9, 1e-3);
    EXPECT_NEAR(*r.duty, 2.0 / 3.0, 1e-12);
    EXPECT_FALSE(r.inSamples);
}

// Times at the instrument's rates read as written: 10 samples at 2 MS/s
// are 5e-06 s, 3 samples at 400 MS/s 7.5e-09 s.
TEST(StatsReport, TimesAtTheRatesReadAsWritten)
{
    const auto words = fromLevels(std::string(5, '0') + std::string(10, '1') + std::string(3, '0') + "1", 0);
    const std::string slow = statsJson(statsReport(channelStats(words, 0, 0, 19), "A0", 5e-7));
    EXPECT_NE(slow.find("\"high\":{\"count\":1,\"min\":5e-06,"), std::string::npos) << slow;
    const std::string fast = statsJson(statsReport(channelStats(words, 0, 0, 19), "A0", 2.5e-9));
    EXPECT_NE(fast.find("\"low\":{\"count\":1,\"min\":7.5e-09,"), std::string::npos) << fast;
    EXPECT_NE(fast.find("\"period\":{\"count\":1,\"min\":3.25e-08,"), std::string::npos) << fast;
}

TEST(StatsReport, ExternalClockGivesSamples)
{
    const auto words = fromLevels("0110011100", 0);
    for (double period : {0.0, -1.0}) {
        const std::string json = statsJson(statsReport(channelStats(words, 0, 0, 10), "A0", period));
        EXPECT_NE(json.find("\"high\":{\"count\":2,\"min\":2,\"max\":3,\"mean\":2.5,\"stddev\":0.5}"), std::string::npos)
            << json;
        EXPECT_NE(json.find("\"period\":{\"count\":1,\"min\":4,\"max\":4,\"mean\":4}"), std::string::npos) << json;
        EXPECT_NE(json.find("\"frequency\":0.25,\"duty\":0.625,\"unit\":\"samples\"}"), std::string::npos) << json;
    }
}

TEST(StatsReport, EmptySetsAreNull)
{
    const std::vector<std::uint32_t> flat(50, 0);
    EXPECT_EQ(statsJson(statsReport(channelStats(flat, 31, 10, 40), "B15", 1e-6)),
              "{\"channel\":\"B15\",\"from\":10,\"to\":40,\"edges\":0,"
              "\"high\":{\"count\":0,\"min\":null,\"max\":null,\"mean\":null,\"stddev\":null},"
              "\"low\":{\"count\":0,\"min\":null,\"max\":null,\"mean\":null,\"stddev\":null},"
              "\"period\":{\"count\":0,\"min\":null,\"max\":null,\"mean\":null},"
              "\"frequency\":null,\"duty\":null,\"unit\":\"seconds\"}");
    // Pulses but no period: low pulses only between a fall and a rise.
    const auto words = fromLevels("11100111", 1);
    const auto r = statsReport(channelStats(words, 1, 0, 8), "B0", 1.0);
    EXPECT_EQ(r.low.count, 1u);
    EXPECT_EQ(r.period.count, 0u);
    EXPECT_FALSE(r.frequency.has_value());
    EXPECT_FALSE(r.duty.has_value());
}

TEST(StatsReport, ChannelLabelIsEscaped)
{
    const std::vector<std::uint32_t> flat(4, 0);
    const std::string json = statsJson(statsReport(channelStats(flat, 0, 0, 4), "a\"b\\c\n", 1.0));
    EXPECT_EQ(json.rfind("{\"channel\":\"a\\\"b\\\\c\\u000a\",", 0), 0u) << json;
}

} // namespace
