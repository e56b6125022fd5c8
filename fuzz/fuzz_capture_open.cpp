// Fuzz target: opening a capture from a file of any kind the program reads:
// its own capture files, value change dumps and data exports, told apart by
// their content.
#include "input_file.h"

#include "nx/files/CaptureOpen.h"
#include "nx/model/Channels.h"

#include <cstdint>
#include <cstdlib>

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
    const nx::files::OpenedCapture got = nx::files::openCapture(input.path(), names);
    if (!got.ok) {
        if (got.error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const CaptureRecord& c = got.capture;
    if (c.hasSamples()) {
        // Every word the capture claims is there to be read.
        if (c.sampleCount == 0)
            std::abort();
        volatile std::uint32_t sink = c.word(0) ^ c.word(c.sampleCount - 1);
        (void)sink;
    }
    return 0;
}
