// The process-wide backend choice.
#include "nx/driver.h"

#include <gtest/gtest.h>

namespace {

using namespace nx::driver;

// Counts open calls through a caller-owned int and opens nothing, so a test can tell which
// installed backend received each request.
class CountingBackend final : public Backend {
public:
    explicit CountingBackend(int* opens) : opens_(opens) {}
    std::unique_ptr<Device> open(std::string_view) override
    {
        ++*opens_;
        return nullptr;
    }

private:
    int* opens_;
};

TEST(BackendSlot, NothingOpensWithoutBackend)
{
    // setBackend returns the backend it replaces; putting that back at the end leaves the
    // process-wide slot unchanged for later tests.
    auto previous = setBackend(nullptr);
    EXPECT_EQ(currentBackend(), nullptr);
    EXPECT_EQ(openDevice("d7316-0"), nullptr);
    setBackend(std::move(previous));
}

TEST(BackendSlot, SetBackendReturnsThePreviousOne)
{
    int firstOpens = 0;
    int secondOpens = 0;
    auto first = std::make_unique<CountingBackend>(&firstOpens);
    Backend* firstRaw = first.get();
    auto original = setBackend(std::move(first));
    EXPECT_EQ(currentBackend(), firstRaw);
    openDevice("d7316-0");

    auto returned = setBackend(std::make_unique<CountingBackend>(&secondOpens));
    EXPECT_EQ(returned.get(), firstRaw);
    openDevice("d7316-0");
    openDevice("d7316-1");
    // first saw only the open made before it was replaced; both later opens went to second.
    EXPECT_EQ(firstOpens, 1);
    EXPECT_EQ(secondOpens, 2);

    setBackend(std::move(original));
}

} // namespace
