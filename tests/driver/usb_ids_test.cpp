/*
 * Checks the USB id list reader: it parses text into vendor:product pairs and collects one error
 * per bad line, falls back to the built-in list when the file is absent, and turns driver names
 * into an index.
 */
#include <nx/usb/usb_backend.h>
#include <nx/usb/usb_ids.h>

#include <gtest/gtest.h>

namespace {

using nx::usb::UsbId;

TEST(UsbIds, ReadsPairsCommentsAndReportsBadLines)
{
    const auto list = nx::usb::parseIds("# instruments\n"
                                        "04b4:8613\n"
                                        "  1D50:608C   # added by hand\r\n"
                                        "\n"
                                        "04b4:8613\n"  // repeated: once is enough
                                        "04b4-1004\n"
                                        "12345:1\n"
                                        "zz:01\n"
                                        "abcd:");
    ASSERT_EQ(list.ids.size(), 2u);
    EXPECT_EQ(list.ids[0], (UsbId{0x04b4, 0x8613}));
    EXPECT_EQ(list.ids[1], (UsbId{0x1d50, 0x608c}));
    ASSERT_EQ(list.errors.size(), 4u);
    EXPECT_EQ(list.errors[0].rfind("line 6:", 0), 0u) << list.errors[0];
    EXPECT_EQ(list.errors[3].rfind("line 9:", 0), 0u) << list.errors[3];
}

TEST(UsbIds, MissingFileGivesTheBuiltInListAndTheShippedFileMatchesIt)
{
    const auto missing = nx::usb::readIdFile("/nonexistent/usb-ids.conf");
    EXPECT_EQ(missing.ids, nx::usb::builtInIds().ids);

    const auto shipped = nx::usb::readIdFile(NX_SHIPPED_ID_FILE);
    EXPECT_TRUE(shipped.errors.empty());
    EXPECT_EQ(shipped.ids, nx::usb::builtInIds().ids);
}

TEST(UsbIds, DriverNamesGiveTheirIndex)
{
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"d7316-0", 0}, {"d7316-31", 31}, {"d7316-100", 100}, {"d7316-", -1},
                 {"d7316-x", -1}, {"d7316-1a", -1}, {"d7316--1", -1}, {"x7316-1", -1},
                 {"d7316-999999", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(nx::usb::indexOfName(c.name), c.index) << c.name;
}

} // namespace
