// nxcli stats: timing statistics of one channel of one capture (taken with
// the settings, or read back with --in) over --from <= s < --to, as one JSON
// object on standard output.
#include "commands.h"
#include "session.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>
#include <nx/stats/StatsReport.h>

#include <cstdio>
#include <memory>
#include <span>

namespace nx::cli {
namespace {

// "A0".."A15" for even channels, "B0".."B15" for odd ones.
std::string channelLabel(int channel)
{
    return std::string(1, channel % 2 == 0 ? 'A' : 'B') + std::to_string(channel / 2);
}

int printStats(const Options& o, CNXDoc& doc)
{
    CaptureRecord shown;
    {
        const auto data = doc.lockDisplayData();
        shown = data.shownCapture(); // shares the array, copies nothing
    }
    if (!shown.hasSamples())
        return report(kNoInstrument, "the capture holds no samples");
    const std::uint32_t count = shown.sampleCount;
    const std::uint32_t from = o.statsFrom.value_or(0);
    const std::uint32_t to = std::min(o.statsTo.value_or(count), count);
    if (from >= count)
        return report(kBadInput, "--from " + std::to_string(from) + " is past the capture's last sample (" +
                                     std::to_string(count - 1) + ")");
    const auto rate = static_cast<unsigned>(shown.rateIndex);
    const bool external = shown.rateIndex < 0 || isExternalClock(rate);
    const nx::stats::ChannelStats stats = nx::stats::channelStats(
        std::span<const std::uint32_t>(shown.samples.get(), count), o.statsChannel, from, to);
    const std::string json =
        nx::stats::statsJson(nx::stats::statsReport(stats, channelLabel(o.statsChannel), external ? 0.0 : samplePeriod(rate)));
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? kOk : kFileError;
}

} // namespace

int runStats(const Options& o)
{
    return onCommandCapture(o, [&o](CNXDoc& doc) { return printStats(o, doc); });
}

} // namespace nx::cli
