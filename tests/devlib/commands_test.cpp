// Presence, set-up, configuration write and command frames as the driver
// sees them: every call opens and closes the device.
#include "devlib_fixture.h"

#include <functional>

namespace {

using namespace nxtest;
using nx::driver::ScriptEvent;
using Kind = ScriptEvent::Kind;
using namespace std::chrono_literals;

// Input bytes the vendor request must carry, compared byte for byte.
const Bytes kVendorHeader = {0, 2, 0, 0, 0xB3, 0, 0, 0, 0, 0};
// Output bytes the vendor request must carry.
const Bytes kVendorData = {0x0F, 0x03, 0x03, 0x03, 0, 0, 0, 0, 0, 0};
// Input of every bulk write in these tests.
const Bytes kPipe0 = {0, 0, 0, 0};

// The event kinds in order, with requests shown by their code.
std::vector<std::string> trace(const std::vector<ScriptEvent>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events) {
        switch (e.kind) {
        case Kind::Open: out.push_back("open " + e.device); break;
        case Kind::OpenFailed: out.push_back("absent " + e.device); break;
        case Kind::Close: out.push_back("close"); break;
        case Kind::Pause: out.push_back("pause " + std::to_string(e.pause.count())); break;
        case Kind::Request:
            out.push_back(e.code == nx::driver::kBulkWrite        ? "write"
                          : e.code == nx::driver::kVendorRequest ? "vendor"
                                                                  : "read");
            break;
        }
    }
    return out;
}

using Trace = std::vector<std::string>;

class Commands : public DevlibTest {};

// The failed open logs only "absent", with no close; a successful open is closed at once and
// reported as 1.
TEST_F(Commands, DevConnectOpensAndClosesAtOnce)
{
    EXPECT_EQ(DevConnect(0), 0);
    backend->setPresent(0, true);
    EXPECT_EQ(DevConnect(0), 1);
    EXPECT_EQ(trace(backend->events()), (Trace{"absent d7316-0", "open d7316-0", "close"}));
    backend->setPresent(0, false); // unplugged
    EXPECT_EQ(DevConnect(0), 0);
}

TEST_F(Commands, DevConnectAbove63TriesNothing)
{
    // Index 64 is refused before any open, even though a device with that name exists.
    backend->setPresent("d7316-64", true);
    EXPECT_EQ(DevConnect(64), 0);
    EXPECT_TRUE(backend->events().empty());
}

TEST_F(Commands, InitDeviceSendsTheVendorRequestThenPauses)
{
    backend->setPresent(3, true);
    ASSERT_EQ(InitDevice(3), 1);
    // The 5 ms pause follows the close.
    EXPECT_EQ(trace(backend->events()), (Trace{"open d7316-3", "vendor", "close", "pause 5"}));
    auto vendor = backend->requests(nx::driver::kVendorRequest);
    ASSERT_EQ(vendor.size(), 1u);
    EXPECT_EQ(vendor[0].in, kVendorHeader);
    EXPECT_EQ(vendor[0].out, kVendorData);
}

TEST_F(Commands, InitDeviceReportsDoneWhateverTheRequestDid)
{
    backend->setPresent(3, true);
    // InitDevice reports 1 for indexes up to 63 whatever happens on the bus; the image is still
    // written, as its first byte shows.
    backend->failVendorRequests(3, true);
    EXPECT_EQ(InitDevice(3), 1);
    backend->setPresent(3, false);
    EXPECT_EQ(InitDevice(3), 1);
    EXPECT_EQ(QZNX_RegisterImage(3)[0], 0x7F);
    EXPECT_EQ(InitDevice(64), 0);
}

TEST_F(Commands, SetCmdNXSendsVendorRequestThenTheImage)
{
    backend->setPresent(2, true);
    InitDevice(2);
    Set_Sample_Rate(2, 0);
    backend->clearEvents();
    // The vendor request and its pause run in their own open before the image is written in a
    // second one.
    ASSERT_EQ(SetCmdNX(2), 1);
    EXPECT_EQ(trace(backend->events()), (Trace{"open d7316-2", "vendor", "close", "pause 5",
                                               "open d7316-2", "write", "close"}));
    auto write = backend->requests(nx::driver::kBulkWrite).at(0);
    EXPECT_EQ(write.in, kPipe0);
    EXPECT_EQ(write.out, imageBytes(2));
    EXPECT_EQ(write.out[2], 34);
}

TEST_F(Commands, SetCmdNXSendsTheVendorRequestEvenWhenTheWriteFails)
{
    backend->setPresent(2, true);
    InitDevice(2);
    // A failing write and a write limited to 83 bytes, one short of the 84-byte image, both give
    // 0, yet the vendor request and the write are each still tried once.
    for (auto fault : {std::function<void()>([&] { backend->failWrites(2, true); }),
                       std::function<void()>([&] { backend->limitWrites(2, 83); })}) {
        backend->clearWriteFaults(2);
        fault();
        backend->clearEvents();
        EXPECT_EQ(SetCmdNX(2), 0);
        EXPECT_EQ(backend->requests(nx::driver::kVendorRequest).size(), 1u);
        EXPECT_EQ(backend->requests(nx::driver::kBulkWrite).size(), 1u);
    }
    // A failed vendor request does not decide the result.
    backend->clearWriteFaults(2);
    backend->failVendorRequests(2, true);
    EXPECT_EQ(SetCmdNX(2), 1);
}

TEST_F(Commands, SetCmdNXOnAnAbsentDeviceFails)
{
    // SetCmdNX opens twice, once for the vendor request and once for the write, and both fail on
    // the absent device.
    InitDevice(4);
    backend->clearEvents();
    EXPECT_EQ(SetCmdNX(4), 0);
    EXPECT_EQ(trace(backend->events()), (Trace{"absent d7316-4", "absent d7316-4"}));
    EXPECT_EQ(SetCmdNX(64), 0);
}

TEST_F(Commands, FramesCarryTheTemplateAndTheirCommandCode)
{
    // Each sender and the two code bytes it puts at offsets 82 and 83.
    const struct {
        const char* name;
        std::function<int32_t(std::uint16_t)> send;
        std::uint8_t code0, code1;
    } frames[] = {
        {"data request", GetDataCmd, 0x5A, 0x6B},
        {"status request", GetLogicCmd, 0x3A, 0x4B},
        {"sync trigger output", Trevi_Set_Sync_Trig_Output, 0xBA, 0xCB},
        {"erase data", Trevi_Eraser_Data, 0x9A, 0xAB},
    };
    backend->setPresent(1, true);
    InitDevice(1);
    // Taken right after InitDevice; the setters below change the device's image, but each frame
    // still equals this copy apart from its two code bytes.
    Bytes expected = imageBytes(1); // the template
    // The device's own image is not the body of a command frame.
    Set_Sample_Rate(1, 3);
    Set_SampleDepth(1, 999);
    for (const auto& f : frames) {
        backend->clearEvents();
        backend->clearWriteFaults(1);
        ASSERT_EQ(f.send(1), 1) << f.name;
        EXPECT_EQ(trace(backend->events()), (Trace{"open d7316-1", "write", "close"})) << f.name;
        expected[82] = f.code0;
        expected[83] = f.code1;
        auto write = backend->requests(nx::driver::kBulkWrite).at(0);
        EXPECT_EQ(write.in, kPipe0) << f.name;
        EXPECT_EQ(write.out, expected) << f.name;

        // A 40-byte limit, a failing write and absent index 5 each make the frame report 0.
        backend->limitWrites(1, 40);
        EXPECT_EQ(f.send(1), 0) << f.name;
        backend->failWrites(1, true);
        EXPECT_EQ(f.send(1), 0) << f.name;
        EXPECT_EQ(f.send(5), 0) << f.name; // absent
    }
}

TEST_F(Commands, FramesHaveNoIndexCheckAndNamesHoldNineCharacters)
{
    const struct {
        std::uint16_t index;
        const char* name;
    } cases[] = {{64, "d7316-64"}, {999, "d7316-999"}, {1000, "d7316-100"}, {65535, "d7316-655"}};
    // No index check: the name is cut to nine characters, "d7316-" plus three digits, so 1000
    // opens "d7316-100".
    for (const auto& c : cases) {
        backend->clearEvents();
        EXPECT_EQ(GetLogicCmd(c.index), 0);
        EXPECT_EQ(trace(backend->events()), (Trace{std::string("absent ") + c.name})) << c.index;
    }
    backend->setPresent("d7316-100", true);
    EXPECT_EQ(GetDataCmd(1000), 1);
}

} // namespace
