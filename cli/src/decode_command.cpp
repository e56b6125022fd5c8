// nxcli decode: one capture (or one read back with --in), then every frame
// of the given decoders as CSV.
#include "commands.h"
#include "decoded_csv.h"
#include "session.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/files/CaptureOpen.h>
#include <nx/model/Channels.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

namespace nx::cli {

int runDecode(const Options& options)
{
    // The capture: read back from a file, or taken from the instrument.
    std::unique_ptr<CNXDoc> fromFile;
    std::unique_ptr<Session> session;
    if (!options.in.empty()) {
        nx::files::OpenedCapture file = nx::files::openCapture(options.in, signalNames);
        if (!file.ok)
            return report(kFileError, options.in + ": " + file.error);
        for (const std::string& warning : file.warnings)
            std::fprintf(stderr, "nxcli: %s: %s\n", options.in.c_str(), warning.c_str());
        fromFile = std::make_unique<CNXDoc>();
        fromFile->offerCapture(std::move(file.capture));
        fromFile->runDisplayPass();
    } else {
        session = std::make_unique<Session>(options);
        Failure failure;
        if (!session->selectDevice(failure) || !session->applySettings(options.settings, failure) ||
            !session->captureOnce(options.timeout, failure))
            return report(failure.code, failure.message);
    }
    CNXDoc& doc = fromFile ? *fromFile : session->doc();

    const auto data = doc.lockDisplayData();
    const CaptureRecord& shown = data.shownCapture();
    if (!shown.hasSamples())
        return report(kNoInstrument, "the capture holds no samples");
    const auto rate = static_cast<unsigned>(shown.rateIndex);
    const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
    const std::span<const std::uint32_t> samples(shown.samples.get(), shown.sampleCount);

    std::string error;
    if (options.out.empty()) {
        if (!writeDecodedCsv(std::cout, samples, period, options.decoders, error))
            return report(kBadInput, error);
        std::cout.flush();
        return kOk;
    }
    std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
    if (!file)
        return report(kFileError, "cannot write '" + options.out + "'");
    if (!writeDecodedCsv(file, samples, period, options.decoders, error)) {
        file.close();
        return report(error.empty() ? kFileError : kBadInput,
                      error.empty() ? "cannot write '" + options.out + "'" : error);
    }
    return kOk;
}

} // namespace nx::cli
