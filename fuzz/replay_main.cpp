// Replays a fuzz target's seed corpus and its kept findings as an ordinary
// test: every file goes through the target once more. A finding that comes
// back crashes or aborts this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replayFolder(const std::filesystem::path& folder)
{
    if (!std::filesystem::is_directory(folder))
        return 0;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    return replayed;
}

} // namespace

TEST(NX_FUZZ_SUITE, SeedCorpus)
{
    EXPECT_GT(replayFolder(NX_FUZZ_SEEDS), 0) << "no seeds in " << NX_FUZZ_SEEDS;
}

TEST(NX_FUZZ_SUITE, KeptFindings)
{
    replayFolder(NX_FUZZ_FINDINGS); // the folder exists once something was found
}
