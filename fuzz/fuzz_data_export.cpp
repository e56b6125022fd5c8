// Fuzz target: the reader of data export files (CSV and TXT). The input is
// the file's content; the channels have their default names.
#include "nx/files/DataImport.h"
#include "nx/model/Channels.h"

#include "input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::u16string, 32> names = [] {
        std::array<std::u16string, 32> n;
        for (int c = 0; c < 32; ++c)
            n[c] = channelLabel(c);
        return n;
    }();
    const InputFile input(data, size);
    if (!input.ok())
        return 0;
    const nx::files::DataImport got = nx::files::readDataExport(input.path(), names);
    if (got.ok && got.capture.valid) {
        // Every word the capture claims is there to be read.
        if (got.capture.sampleCount == 0 || got.capture.sampleCount > nx::files::kMaxImportSamples)
            std::abort();
        volatile std::uint32_t sink = got.capture.word(0) ^ got.capture.word(got.capture.sampleCount - 1);
        (void)sink;
    }
    if (!got.ok && got.error.empty())
        std::abort();
    return 0;
}
