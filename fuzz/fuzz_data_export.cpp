// Fuzz target: the reader of data export files (CSV and TXT). The input is
// the file's content; the channels have their default names.
#include "nx/files/DataImport.h"
#include "nx/model/Channels.h"

#include <sys/mman.h>
#include <unistd.h>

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
    const int fd = memfd_create("nx-fuzz-export", 0);
    if (fd < 0)
        return 0;
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = write(fd, data + at, size - at);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    const nx::files::DataImport got =
        nx::files::readDataExport("/proc/self/fd/" + std::to_string(fd), names);
    close(fd);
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
