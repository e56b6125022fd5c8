/*
 * Turns a configuration image into a Configuration. Byte 2 picks the sample rate, byte 3 holds
 * flag bits, and bytes 4 to 7 hold the two 12-bit threshold codes. Byte 8 is the module data,
 * bytes 10 to 17 hold depth and pre-trigger, and two 32-byte trigger blocks start at bytes 18 and
 * 50. Multi-byte fields are little-endian. decodeRate tries the internal rate table before the
 * external-clock codes.
 */
#include "nx/sim/configuration.h"

#include "nx/sim/signals.h"

#include <algorithm>

namespace nx::sim {

namespace {

struct RateEntry {
    std::uint8_t code;
    std::int64_t periodPs;
};

// The internal rates: code and sample period.
constexpr RateEntry kRates[] = {
    {34, 2'500},         {35, 3'125},         {32, 5'000},         {33, 6'000},
    {0, 10'000},         {8, 12'500},         {1, 20'000},         {9, 25'000},
    {2, 40'000},         {10, 50'000},        {3, 80'000},         {11, 100'000},
    {4, 160'000},        {12, 200'000},       {16, 250'000},       {5, 320'000},
    {13, 400'000},       {17, 500'000},       {6, 624'000},        {14, 800'000},
    {18, 1'000'000},     {7, 1'280'000},      {15, 1'600'000},     {19, 2'000'000},
    {20, 4'000'000},     {21, 8'000'000},     {22, 16'000'000},    {23, 32'000'000},
    {24, 62'500'000},    {25, 125'000'000},   {26, 250'000'000},   {27, 500'000'000},
    {28, 1'000'000'000},
};

// Given to codes that are neither internal nor external, so periodPs is not left at zero for them.
constexpr std::int64_t kUnknownRatePeriodPs = 1'000'000'000;

std::uint32_t le32(const Image& b, std::size_t at)
{
    // Bytes 01 02 03 04 starting at `at` read as 0x04030201.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t le16(const Image& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TriggerBlock decodeBlock(const Image& b, std::size_t at)
{
    TriggerBlock t;
    // Byte 0 holds the clock channel in bits 0-4 and the edge in bits 5-6. Byte 1 holds the range
    // and duration modes in two-bit fields, with their enables in bits 4 and 5. Byte 2 holds the
    // equal mode and its enable in bit 2. The seven 32-bit fields start at offset 4.
    t.clockChannel = b[at] & 0x1Fu;
    t.edge = (b[at] >> 5) & 3u;
    t.rangeMode = b[at + 1] & 3u;
    t.durationMode = (b[at + 1] >> 2) & 3u;
    t.rangeEnabled = (b[at + 1] & 0x10u) != 0;
    t.durationEnabled = (b[at + 1] & 0x20u) != 0;
    t.equalMode = b[at + 2] & 3u;
    t.equalEnabled = (b[at + 2] & 0x04u) != 0;
    t.rangeMin = le32(b, at + 4);
    t.rangeMax = le32(b, at + 8);
    t.durationMin = le32(b, at + 12);
    t.durationMax = le32(b, at + 16);
    t.rangeMask = le32(b, at + 20);
    t.equalMask = le32(b, at + 24);
    t.equalValue = le32(b, at + 28);
    return t;
}

void decodeRate(Configuration& c)
{
    // internalPeriodPs returns 0 for any code missing from kRates, and that 0 is what sends the
    // code on to the external-clock cases.
    c.periodPs = internalPeriodPs(c.rateCode);
    c.rateKnown = true;
    if (c.periodPs != 0) {
        return;
    }
    switch (c.rateCode) {
    case 36: c.clock = SampleClock::ExternalA; c.edges = ClockEdges::Rising; break;
    case 37: c.clock = SampleClock::ExternalB; c.edges = ClockEdges::Rising; break;
    case 40: c.clock = SampleClock::ExternalA; c.edges = ClockEdges::Falling; break;
    case 41: c.clock = SampleClock::ExternalB; c.edges = ClockEdges::Falling; break;
    case 38: c.clock = SampleClock::ExternalA; c.edges = ClockEdges::Both; break;
    case 39: c.clock = SampleClock::ExternalB; c.edges = ClockEdges::Both; break;
    default:
        c.rateKnown = false;
        c.periodPs = kUnknownRatePeriodPs;
        return;
    }
    // Sampling on both edges takes two samples per clock period, so the sample period is half the
    // clock period.
    const std::int64_t clockPeriod = c.clock == SampleClock::ExternalA ? kClockAPeriodPs : kClockBPeriodPs;
    c.periodPs = c.edges == ClockEdges::Both ? clockPeriod / 2 : clockPeriod;
}

} // namespace

std::int64_t internalPeriodPs(std::uint8_t rateCode)
{
    for (const auto& r : kRates) {
        if (r.code == rateCode) {
            return r.periodPs;
        }
    }
    return 0;
}

double thresholdVolts(std::uint16_t code)
{
    // The host computes code = trunc((1.8 - V + 5) / 15 * 4096).
    return 6.8 - static_cast<double>(code & 0x0FFFu) * 15.0 / 4096.0;
}

Configuration decodeConfiguration(const Image& b)
{
    Configuration c;
    c.rateCode = b[2];
    decodeRate(c);
    const std::uint8_t flags = b[3];
    c.enableA = (flags & 0x01u) != 0;
    c.enableB = (flags & 0x02u) != 0;
    c.logicBoth = (flags & 0x04u) != 0;
    c.syncFlag2 = (flags & 0x08u) != 0;
    c.syncFlag1 = (flags & 0x10u) != 0;
    c.checkMode = (flags & 0x80u) != 0;
    c.thresholdCodeA = le16(b, 4) & 0x0FFFu;
    c.thresholdCodeB = le16(b, 6) & 0x0FFFu;
    c.thresholdA = thresholdVolts(c.thresholdCodeA);
    c.thresholdB = thresholdVolts(c.thresholdCodeB);
    c.moduleData = b[8];
    // Depth is capped at kMaxDepth and pre-trigger at the capped depth, so preTrigger cannot
    // exceed depth.
    c.depth = std::min(le32(b, 10), kMaxDepth);
    c.preTrigger = std::min(le32(b, 14), c.depth);
    c.blocks[0] = decodeBlock(b, 18);
    c.blocks[1] = decodeBlock(b, 50);
    return c;
}

} // namespace nx::sim
