// nxcli capture --out x.sr, and --in x.sr: the session file carries the
// capture as the capture file does.
#include <nx/files/CaptureOpen.h>
#include <nx/model/Channels.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs nxcli through the shell on the virtual clock and gives its exit code, or -1 when it did not
// exit normally.
int nxcli(const std::string& args)
{
    const int raw = std::system((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(SessionFileCli, CaptureWritesItAndDecodeAndMeasureReadIt)
{
    char tmpl[] = "/tmp/nxsrcliXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string nxc = dir + "/a.nxc", sr = dir + "/a.sr";
    // The same capture twice: the simulated instrument on its virtual clock
    // gives the same samples for the same settings.
    ASSERT_EQ(nxcli("--demo capture --depth 100K --rate 10MS/s --name A0=SCL --out '" + nxc + "' 2>/dev/null"), 0);
    // Only the output name differs from the run above, so any difference between the two files
    // comes from how each is written and read.
    ASSERT_EQ(nxcli("--demo capture --depth 100K --rate 10MS/s --name A0=SCL --out '" + sr + "' 2>/dev/null"), 0);
    // openCapture takes one label per channel, so all 32 default labels are supplied.
    std::array<std::u16string, 32> names;
    for (int c = 0; c < 32; ++c)
        names[c] = channelLabel(c);
    const auto a = nx::files::openCapture(nxc, names);
    const auto b = nx::files::openCapture(sr, names);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    // The .sr file must be recognised as a session file, not read as the other kind.
    EXPECT_EQ(b.kind, nx::files::CaptureFileKind::Session);
    EXPECT_EQ(b.capture.rateIndex, a.capture.rateIndex);
    // ASSERT on the counts first so the element-by-element compare below never reads past b's
    // samples.
    ASSERT_EQ(b.capture.sampleCount, a.capture.sampleCount);
    EXPECT_TRUE(std::equal(a.capture.samples.get(), a.capture.samples.get() + a.capture.sampleCount,
                           b.capture.samples.get()));

    // Each command runs on both files and their outputs are compared byte for byte, so decoding
    // and measuring see the same capture.
    for (const char* command : {"decode --uart A2,115200 --i2c A0,A1", "measure --centre 5000"}) {
        ASSERT_EQ(nxcli(std::string(command) + " --in '" + sr + "' >'" + dir + "/sr.out'"), 0) << command;
        ASSERT_EQ(nxcli(std::string(command) + " --in '" + nxc + "' >'" + dir + "/nxc.out'"), 0) << command;
        EXPECT_EQ(readFile(dir + "/sr.out"), readFile(dir + "/nxc.out")) << command;
        // Guards against both runs printing nothing, which would still compare equal.
        EXPECT_GT(readFile(dir + "/sr.out").size(), 20u) << command;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
