// The USB backend against made-up instruments presented by umockdev, driven
// through the device library as the program drives it.
#include <gtest/gtest.h>

#if NX_HAVE_UMOCKDEV

#include "fake_usb_instrument.h"

#include <QZNXHard.h>
#include <nx/driver.h>
#include <nx/usb/usb_backend.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <span>
#include <memory>
#include <vector>

namespace {

using nx::test::FakeUsbInstrument;
using nx::usb::UsbBackend;
using nx::usb::UsbId;
using nx::usb::UsbIdList;

constexpr std::uint32_t kStatusStart = 0x2B1A037F;
constexpr std::uint32_t kDataStart = 0x2B1A027F;

std::vector<std::uint32_t> statusBlock(std::uint32_t levels, std::uint32_t state)
{
    std::vector<std::uint32_t> block(256, 0);
    block[0] = kStatusStart;
    block[1] = levels;
    block[2] = state;
    block[4] = 0x00010203;
    return block;
}

class UsbBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testbed_ = umockdev_testbed_new();
        if (!umockdev_in_mock_environment())
            GTEST_SKIP() << "not running under umockdev's preload library (umockdev-wrapper)";
    }

    void TearDown() override
    {
        nx::driver::setBackend(nullptr);
        devices_.clear();
        if (testbed_)
            g_object_unref(testbed_);
    }

    FakeUsbInstrument& add(const std::string& sysname, int bus, int devnum,
                           std::uint16_t product = 0x8613)
    {
        devices_[sysname] =
            std::make_unique<FakeUsbInstrument>(testbed_, sysname, bus, devnum, 0x04b4, product);
        return *devices_[sysname];
    }

    UsbBackend* install()
    {
        nx::usb::UsbTimeouts timeouts;
        timeouts.read = std::chrono::milliseconds(30);
        auto backend = std::make_unique<UsbBackend>(UsbIdList{{UsbId{0x04b4, 0x8613}}, {}}, timeouts);
        UsbBackend* raw = backend.get();
        nx::driver::setBackend(std::move(backend));
        return raw;
    }

    UMockdevTestbed* testbed_ = nullptr;
    std::map<std::string, std::unique_ptr<FakeUsbInstrument>> devices_;
};

TEST_F(UsbBackendTest, InstrumentsAreNumberedByBusAndPortAndOtherDevicesIgnored)
{
    add("2-1", 2, 5);
    add("1-3", 1, 7);
    add("1-1", 1, 2, 0x1004); // not in the id list
    add("1-2", 1, 9);
    UsbBackend* usb = install();

    const auto found = usb->instruments();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].text(), "bus 1, port 2");
    EXPECT_EQ(found[1].text(), "bus 1, port 3");
    EXPECT_EQ(found[2].text(), "bus 2, port 1");

    EXPECT_EQ(DevConnect(0), 1);
    EXPECT_EQ(DevConnect(2), 1);
    EXPECT_EQ(DevConnect(3), 0);
    EXPECT_EQ(DevConnect(64), 0);

    // Index 1 is the instrument on bus 1, port 3, and only it is talked to.
    EXPECT_EQ(InitDevice(1), 1);
    EXPECT_EQ(devices_["1-3"]->submitted().size(), 1u);
    EXPECT_TRUE(devices_["1-2"]->submitted().empty());
    EXPECT_TRUE(devices_["2-1"]->submitted().empty());
    EXPECT_TRUE(usb->accessProblem().empty());
}

TEST_F(UsbBackendTest, VendorRequestIsAControlTransferWithTheHeadersSetupBytes)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();

    EXPECT_EQ(InitDevice(0), 1);
    const auto urbs = device.submitted();
    ASSERT_EQ(urbs.size(), 1u);
    EXPECT_EQ(urbs[0].type, USBDEVFS_URB_TYPE_CONTROL);
    EXPECT_EQ(urbs[0].endpoint, 0);
    // Host to device, vendor, device; request 0xB3; value 0; index 0;
    // length 10; then the ten data bytes.
    const std::vector<std::uint8_t> expected = {0x40, 0xB3, 0, 0, 0, 0, 10, 0,
                                                0x0F, 0x03, 0x03, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(urbs[0].out, expected);
}

TEST_F(UsbBackendTest, ConfigurationGoesToTheFirstBulkOutEndpoint)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    ASSERT_EQ(InitDevice(0), 1);
    ASSERT_EQ(Set_Sample_Rate(0, 17), 1);

    EXPECT_EQ(SetCmdNX(0), 1);
    const auto urbs = device.submitted();
    ASSERT_EQ(urbs.size(), 3u); // vendor request (init), vendor request, image
    EXPECT_EQ(urbs[1].type, USBDEVFS_URB_TYPE_CONTROL);
    EXPECT_EQ(urbs[2].type, USBDEVFS_URB_TYPE_BULK);
    EXPECT_EQ(urbs[2].endpoint, 0x02);
    const std::uint8_t* image = QZNX_RegisterImage(0);
    EXPECT_EQ(urbs[2].out, std::vector<std::uint8_t>(image, image + 84));
    EXPECT_EQ(urbs[2].out[2], 17);
}

TEST_F(UsbBackendTest, RecordedRepliesAreReadFromTheFirstBulkInEndpoint)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();

    // Status: two noise words, then the block over three packets.
    std::vector<std::uint32_t> status = {0x11111111, 0x22222222};
    const auto block = statusBlock(0xA5A5F00F, 2);
    status.insert(status.end(), block.begin(), block.end());
    device.queueWords(status);
    std::uint32_t levels = 0;
    EXPECT_EQ(ReadCollectStatus(0), 1);
    device.queueWords(status);
    EXPECT_EQ(ReadLogicData(0, &levels), 1);
    EXPECT_EQ(levels, 0xA5A5F00Fu);

    // Data: 2048 words after the start word, in 512-byte packets.
    std::vector<std::uint32_t> data = {kDataStart};
    for (std::uint32_t i = 0; i < 2048; ++i)
        data.push_back(i * 2654435761u);
    device.queueWords(data);
    std::vector<std::uint32_t> dest(2048, 0);
    std::uint32_t progress = 0;
    EXPECT_EQ(ReadSrcDataPrivate(0, dest.data(), 2048, 50, &progress), 1);
    EXPECT_EQ(progress, 2048u);
    EXPECT_TRUE(std::equal(dest.begin(), dest.end(), data.begin() + 1));

    for (std::uint8_t endpoint : device.inEndpointsUsed())
        EXPECT_EQ(endpoint, 0x86);
    // Every request frame went out on the bulk OUT endpoint.
    for (const auto& urb : device.submitted())
        EXPECT_EQ(urb.endpoint, 0x02);
}

TEST_F(UsbBackendTest, SilentInstrumentEndsTheReadAfterFiveTimeouts)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    const auto block = statusBlock(0, 2);
    device.queueWords(std::span(block).first(200));

    EXPECT_EQ(ReadCollectStatus(0), 0);
    EXPECT_EQ(device.openUrbs(), 0); // the timed-out reads were taken back
    EXPECT_EQ(DevConnect(0), 1);     // still there
}

TEST_F(UsbBackendTest, InstrumentVanishingMidTransferFailsTheReadAndIsThenAbsentUntilReplugged)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    ASSERT_EQ(DevConnect(0), 1);

    std::vector<std::uint32_t> data = {kDataStart};
    data.resize(1 + 300, 7);
    device.queueWords(data);
    device.vanishWhenDrained();
    std::vector<std::uint32_t> dest(4096, 0);
    EXPECT_EQ(ReadSrcData(0, dest.data(), 4096, 0), 0);
    EXPECT_EQ(dest[299], 7u); // what arrived is kept
    EXPECT_EQ(SetCmdNX(0), 0);

    device.unplug();
    EXPECT_EQ(DevConnect(0), 0);

    // Plugged in again, it is found again under the same number.
    FakeUsbInstrument& again = add("1-2", 1, 5);
    EXPECT_EQ(DevConnect(0), 1);
    EXPECT_EQ(InitDevice(0), 1);
    EXPECT_EQ(again.submitted().size(), 1u);
}

std::vector<std::uint32_t> dataReply(std::uint32_t words)
{
    std::vector<std::uint32_t> data = {kDataStart};
    for (std::uint32_t i = 0; i < words; ++i)
        data.push_back(i * 2654435761u + 1);
    return data;
}

TEST_F(UsbBackendTest, LongFetchQueuesLargeTransfersAndAsksForNothingPastTheCapture)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    // 40000 words after the start word: 312 full packets and one of 65 words.
    constexpr std::uint32_t kCount = 40000;
    const auto data = dataReply(kCount);
    device.queueWords(data);
    device.queueWords(std::vector<std::uint32_t>{0xABCDEF01}); // not part of the capture
    std::vector<std::uint32_t> dest(kCount, 0);
    std::uint32_t progress = 0;
    ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), kCount, 50, &progress), 1);
    EXPECT_EQ(progress, kCount);
    EXPECT_TRUE(std::equal(dest.begin(), dest.end(), data.begin() + 1));

    const std::vector<int> lengths = device.inLengths();
    ASSERT_FALSE(lengths.empty());
    long long asked = 0;
    for (int length : lengths)
        asked += length;
    // 312 packets in large transfers, then the last packet on its own.
    EXPECT_EQ(asked, 313 * 512);
    EXPECT_EQ(lengths.back(), 512);
    EXPECT_LT(lengths.size(), 20u);
    // Queued ahead: more than one 64 KiB transfer (four 16 KiB blocks) at once.
    EXPECT_GT(device.mostInQueued(), 4);
    EXPECT_EQ(device.openUrbs(), 0);
}

TEST_F(UsbBackendTest, ShortFetchAndStatusReadsGoPacketByPacket)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    const auto data = dataReply(200);
    device.queueWords(data);
    std::vector<std::uint32_t> dest(200, 0);
    ASSERT_EQ(ReadSrcData(0, dest.data(), 200, 0), 1);
    EXPECT_TRUE(std::equal(dest.begin(), dest.end(), data.begin() + 1));
    device.queueWords(statusBlock(0x12345678, 1));
    std::uint32_t levels = 0;
    ASSERT_EQ(ReadLogicData(0, &levels), 1);
    EXPECT_EQ(levels, 0x12345678u);
    EXPECT_EQ(device.inLengths(), (std::vector<int>{512, 512, 512, 512}));
}

// 100 packets of a reply of 40000 words, then the endpoint stalls or the
// instrument goes away: the fetch fails with the words that arrived, and
// without waiting for a time-out.
void fetchEndsEarly(FakeUsbInstrument& device, bool unplug)
{
    const auto data = dataReply(40000);
    device.queueWords(std::span(data).first(100 * 128));
    if (unplug)
        device.vanishWhenDrained();
    else
        device.stallWhenDrained();
    std::vector<std::uint32_t> dest(40000, 0);
    std::uint32_t progress = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadSrcDataPrivate(0, dest.data(), 40000, 0, &progress), 0);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(progress, 100u * 128 - 1);
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + progress, data.begin() + 1));
    EXPECT_EQ(dest[progress], 0u);
    EXPECT_EQ(device.openUrbs(), 0); // every queued transfer was taken back
    // The reads time out after 30 ms here; five of them would take longer.
    EXPECT_LT(took, std::chrono::milliseconds(30 * 5));
}

TEST_F(UsbBackendTest, StallMidFetchEndsTheFetchWithWhatArrivedKept)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    fetchEndsEarly(device, false);
    EXPECT_EQ(DevConnect(0), 1); // still there
}

TEST_F(UsbBackendTest, UnplugMidFetchEndsTheFetchAtOnceWithWhatArrivedKept)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    fetchEndsEarly(device, true);
    EXPECT_EQ(SetCmdNX(0), 0);
}

TEST_F(UsbBackendTest, SilentInstrumentEndsALongFetchAfterFiveEmptyRuns)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    install();
    std::vector<std::uint32_t> dest(40000, 0);
    EXPECT_EQ(ReadSrcData(0, dest.data(), 40000, 0), 0);
    EXPECT_EQ(device.openUrbs(), 0); // the timed-out transfers were taken back
    // Each empty run asked for the same 312 packets again, nothing more.
    long long asked = 0;
    for (int length : device.inLengths())
        asked += length;
    EXPECT_EQ(asked, 5LL * 312 * 512);
    EXPECT_EQ(DevConnect(0), 1);
}

TEST_F(UsbBackendTest, InstrumentHeldByAnotherProgramIsReported)
{
    add("1-2", 1, 4).refuseClaims();
    UsbBackend* usb = install();

    EXPECT_EQ(DevConnect(0), 0);
    EXPECT_NE(usb->accessProblem().find("in use by another program"), std::string::npos)
        << usb->accessProblem();
}

// nxcli says on its standard error what keeps the instrument from opening.
TEST_F(UsbBackendTest, CommandLineToolReportsTheProblemOnStandardError)
{
    add("1-2", 1, 4).refuseClaims();
    const std::string command = std::string("'") + NX_CLI_PATH + "' scan 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buf[512];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        err.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    EXPECT_NE(err.find("nxcli: no instrument found"), std::string::npos) << err;
    EXPECT_NE(err.find("in use by another program"), std::string::npos) << err;
}

// Opening without the rights to the device node, in a child process that
// gives up root rights for the open, so the node's permissions count.
TEST_F(UsbBackendTest, InstrumentWithoutAccessRightsExplainsTheUdevRule)
{
    FakeUsbInstrument& device = add("1-2", 1, 4);
    device.detachHandler();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string node = std::string(root) + device.devnode();
    // umockdev's preload talks to the testbed's socket on every device open:
    // the child must reach it, and then meet the node's permissions.
    const std::string socket = std::string(root) + "/ioctl/_default";
    ASSERT_EQ(chmod(root, 0755), 0);
    ASSERT_EQ(chmod((std::string(root) + "/ioctl").c_str(), 0755), 0);
    g_free(root);
    ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
    ASSERT_EQ(chmod(node.c_str(), 0400), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        int code = 0;
        std::string problem;
        {
            UsbBackend usb(UsbIdList{{UsbId{0x04b4, 0x8613}}, {}});
            // Root opens anything: give up the rights for the open only.
            const bool root = geteuid() == 0;
            if (usb.instruments().size() != 1)
                code = 4;
            else if (root && (setegid(65534) != 0 || seteuid(65534) != 0))
                code = 3;
            else if (usb.open("d7316-0"))
                code = 5;
            if (root && (seteuid(0) != 0 || setegid(0) != 0))
                code = 7;
            problem = usb.accessProblem();
        }
        if (write(pipeFds[1], problem.data(), problem.size()) < 0)
            code = 6;
        _exit(code);
    }
    close(pipeFds[1]);
    std::string problem;
    char buf[512];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        problem.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "child failed: " << problem;
    EXPECT_NE(problem.find("No permission"), std::string::npos) << problem;
    EXPECT_NE(problem.find("04b4:8613"), std::string::npos) << problem;
    EXPECT_NE(problem.find("bus 1, port 2"), std::string::npos) << problem;
    EXPECT_NE(problem.find(nx::usb::kUdevRuleName), std::string::npos) << problem;
}

} // namespace

#else

TEST(UsbBackendTest, NeedsUmockdev)
{
    GTEST_SKIP() << "built without umockdev (libumockdev-dev): the USB backend tests need it";
}

#endif
