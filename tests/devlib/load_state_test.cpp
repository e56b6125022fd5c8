/*
 * Runs without the fixture or any backend: all 64 images start as 84 zero bytes with none past
 * index 63, and only InitDevice reports 1 when no device can be reached.
 */
#include "QZNXHard.h"

#include <gtest/gtest.h>

TEST(DevlibLoad, EveryImageIsZeroWhenTheLibraryIsLoaded)
{
    for (std::uint16_t i = 0; i < 64; ++i) {
        const std::uint8_t* image = QZNX_RegisterImage(i);
        ASSERT_NE(image, nullptr);
        for (int b = 0; b < 84; ++b) {
            ASSERT_EQ(image[b], 0) << "device " << i << " byte " << b;
        }
    }
    EXPECT_EQ(QZNX_RegisterImage(64), nullptr);
}

TEST(DevlibLoad, NoBackendMeansNoDevice)
{
    EXPECT_EQ(DevConnect(0), 0);
    EXPECT_EQ(InitDevice(0), 1);
    EXPECT_EQ(SetCmdNX(0), 0);
    EXPECT_EQ(ReadCollectStatus(0), 0);
}
