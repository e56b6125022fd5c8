// nxcli compare A B: where two captures differ, channel by channel, read
// from any file a capture can be read from (capture file, data export,
// value change dump).
#include "commands.h"
#include "history_commands.h"
#include "json_lines.h"
#include "session.h"

#include <nx/compare/CaptureCompare.h>
#include <nx/files/CaptureOpen.h>
#include <nx/model/Channels.h>

#include <cinttypes>
#include <cstdio>

namespace nx::cli {
namespace {

// Even channels are A and odd ones are B, followed by the channel shifted right by one: channel 5
// gives "B2" and channel 4 gives "A2".
std::string channelLabel(int channel)
{
    return std::string(1, (channel & 1) != 0 ? 'B' : 'A') + std::to_string(channel >> 1);
}

} // namespace

// Reads both named files, compares the samples at the chosen alignment, and prints one line per
// channel of the result with its count of differing samples and its first difference. Returns kOk
// when the result agrees, otherwise kNoMatch.
int runCompare(const Options& o)
{
    nx::files::OpenedCapture files[2];
    for (int i = 0; i < 2; ++i) {
        Failure failure;
        if (!readCaptureFile(o.arguments[static_cast<std::size_t>(i)], files[i], failure))
            return report(failure.code, failure.message);
    }
    const CaptureRecord& a = files[0].capture;
    const CaptureRecord& b = files[1].capture;
    // When only one capture holds samples, the message names the file without them: if A has
    // samples, argument 1 (B) is named.
    if (a.hasSamples() != b.hasSamples())
        return report(kNoMatch, o.arguments[a.hasSamples() ? 1 : 0] + ": the capture holds no samples");
    // When neither capture has samples there is nothing to compare, so they count as equal.
    if (!a.hasSamples())
        return kOk;

    nx::compare::Settings settings;
    settings.alignment = o.compare.alignment.value_or(nx::compare::Alignment{});
    // Options left unset mean every channel bit is set and there is no tolerance.
    settings.channels = o.compare.channels.value_or(0xFFFFFFFFu);
    settings.tolerance = o.compare.tolerance.value_or(0);
    const nx::compare::Result result = nx::compare::compareCaptures(
        {a.samples.get(), a.sampleCount, a.triggerSample}, {b.samples.get(), b.sampleCount, b.triggerSample},
        settings);
    // This means no sample of the two captures overlaps at the chosen alignment.
    if (result.first == result.end)
        return report(kNoMatch, "no sample of A meets one of B at that alignment");
    for (const nx::compare::ChannelDifference& d : result.channels) {
        if (o.jsonl)
            std::fputs(JsonObject()
                           .text("ch", channelLabel(d.channel))
                           .number("differing", std::uint64_t{d.differing})
                           .number("first", std::uint64_t{d.firstDifference})
                           .line()
                           .c_str(),
                       stdout);
        else
            std::printf("%s %" PRIu64 " %" PRIu64 "\n", channelLabel(d.channel).c_str(), d.differing, d.firstDifference);
    }
    // A failed flush returns kFileError without printing a message.
    if (std::fflush(stdout) != 0)
        return kFileError;
    return result.agree() ? kOk : kNoMatch;
}

} // namespace nx::cli
