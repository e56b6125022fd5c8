// nxcli decode: one capture, then every frame of the given decoders as CSV.
#include "commands.h"
#include "decoded_csv.h"
#include "session.h"

#include <nx/acquisition/SettingsTables.h>

#include <fstream>
#include <iostream>

namespace nx::cli {

int runDecode(const Options& options)
{
    Session session(options);
    Failure failure;
    if (!session.selectDevice(failure) || !session.applySettings(options.settings, failure) ||
        !session.captureOnce(options.timeout, failure))
        return report(failure.code, failure.message);

    const auto data = session.doc().lockDisplayData();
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
