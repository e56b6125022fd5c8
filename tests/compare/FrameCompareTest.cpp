// Decoded frames in one capture and not the other.
#include <nx/compare/FrameCompare.h>

#include <gtest/gtest.h>

using nx::compare::compareFrames;
using nx::compare::FrameKey;

namespace {

TEST(FrameCompare, PairsFramesByTextWithinTheToleranceOnceLinedUp)
{
    const std::vector<FrameKey> a = {
        {100, 180, "I2C", "Address 50 W"}, {200, 280, "I2C", "Data 12"}, {300, 380, "I2C", "Data 34"},
        {300, 340, "UART", "41"},          {500, 580, "I2C", "Data 12"},
    };
    // B is 1000 samples later; Data 34 is missing, a NACK is new, the UART
    // byte ended 3 samples late, and Data 12 comes once only.
    const std::vector<FrameKey> b = {
        {1100, 1180, "I2C", "Address 50 W"}, {1201, 1281, "I2C", "Data 12"},
        {1300, 1343, "UART", "41"},          {1390, 1400, "I2C", "NACK"},
    };
    auto d = compareFrames(a, b, 1000, 1);
    EXPECT_EQ(d.onlyA, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(d.onlyB, (std::vector<std::size_t>{2, 3}));

    d = compareFrames(a, b, 1000, 3);
    EXPECT_EQ(d.onlyA, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(d.onlyB, (std::vector<std::size_t>{3}));

    // Lined up wrongly, nothing pairs.
    d = compareFrames(a, b, 0, 3);
    EXPECT_EQ(d.onlyA.size(), a.size());
    EXPECT_EQ(d.onlyB.size(), b.size());
    // A decoder of another name is another frame.
    d = compareFrames({{0, 10, "UART", "41"}}, {{0, 10, "UART2", "41"}}, 0, 0);
    EXPECT_EQ(d.onlyA.size(), 1u);
    EXPECT_EQ(d.onlyB.size(), 1u);
}

} // namespace
