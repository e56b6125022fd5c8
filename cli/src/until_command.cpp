// nxcli capture --until: captures until one holds a match of a filter
// expression (a row of the decoders given, or a pulse), and leaves that one
// shown for the capture command to write.
#include "commands.h"
#include "decoded_csv.h"
#include "session.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/filter/Matcher.h>

#include <cstdio>

namespace nx::cli {

namespace {

using nx::decoders::PacketLine;
using nx::decoders::PacketTable;

// The lines to decode: the command line's, else those on in the set-up.
bool untilLines(const Options& options, CNXDoc& doc, std::int32_t rateIndex, std::vector<PacketLine>& lines,
                Failure& failure)
{
    // The rate index is cast to unsigned for the settings tables. An external clock gives a sample
    // period of 0.
    const auto rate = static_cast<unsigned>(rateIndex);
    std::string error;
    // Decoders given on the command line replace those of the set-up entirely.
    if (!options.decoders.empty()) {
        if (!specLines(options.decoders, isExternalClock(rate) ? 0.0 : samplePeriod(rate), lines, error)) {
            failure = {kBadInput, error};
            return false;
        }
        return true;
    }
    nx::decoders::PacketLines found = nx::decoders::packetLines(doc.decoderSettings(), rateIndex);
    // Only the first problem found is reported.
    if (!found.problems.empty()) {
        failure = {kBadInput, found.problems.front()};
        return false;
    }
    if (found.lines.empty()) {
        failure = {kBadInput, "--until looks at decoded frames: give --i2c, --uart, --spi or --decoder, or a "
                              "--workspace file whose decoders are switched on"};
        return false;
    }
    lines = std::move(found.lines);
    return true;
}

} // namespace

int captureUntil(Session& session, const Options& options)
{
    nx::filter::Error error;
    // The query is parsed once, before any capture, so a syntax error fails without touching the
    // instrument.
    const auto query = nx::filter::Query::parse(*options.until, error);
    if (!query)
        return report(kBadInput, "--until \"" + *options.until + "\": " + error.describe());
    // With no maximum given, at most 1000 captures are taken.
    const int most = options.maxCaptures.value_or(1000);
    for (int count = 1; count <= most; ++count) {
        Failure failure;
        if (count > 1) // a single capture stops the run: start the next one
            session.doc().queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
        // Each capture gets the full timeout of its own.
        if (!session.captureOnce(options.timeout, failure))
            return report(failure.code, failure.message);
        CaptureRecord shown;
        {
            const auto data = session.doc().lockDisplayData();
            shown = data.shownCapture();
        }
        const std::span<const std::uint32_t> samples(shown.samples.get(), shown.sampleCount);
        const auto rate = static_cast<unsigned>(shown.rateIndex);
        std::shared_ptr<const PacketTable> table;
        // Frames are decoded only when the query looks at rows; otherwise the table stays null and
        // only the samples are matched.
        if (query->usesRows()) {
            std::vector<PacketLine> lines;
            if (!untilLines(options, session.doc(), shown.rateIndex, lines, failure))
                return report(failure.code, failure.message);
            // Lines are rebuilt for each capture, since the period they use comes from that
            // capture's rate index.
            table = PacketTable::decode(samples, shown.rateIndex, shown.triggerSample, std::move(lines));
        }
        const nx::filter::Subject subject{table.get(), samples, isExternalClock(rate) ? 0.0 : samplePeriod(rate),
                                          shown.triggerSample, -1};
        const auto matcher = nx::filter::Matcher::bind(*query, subject, error);
        if (!matcher)
            return report(kBadInput, "--until \"" + *options.until + "\": " + error.describe());
        // The first match ends the run and leaves that capture shown.
        if (const auto hit = matcher->first()) {
            std::fprintf(stderr, "nxcli: capture %d matched --until: %s at sample %u\n", count,
                         hit->row >= 0 ? ("row " + std::to_string(hit->row)).c_str() : "a pulse",
                         hit->pulse && hit->row < 0 ? hit->pulse->start : hit->start);
            return kOk;
        }
    }
    // Reached only when all `most` captures were taken without a match.
    return report(kNoMatch, "no capture matched --until in " + std::to_string(most) + " captures");
}

} // namespace nx::cli
