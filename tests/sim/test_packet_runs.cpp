// The simulated instrument serves the many-packet read: a run of packets
// brings exactly the bytes the same number of single reads would, with and
// without reply faults, whatever the run length, and a run that cannot be
// served in full fails with the whole packets that did arrive.
#include "sim_fixture.h"

#include "nx/packet_reads.h"

#include <cstring>

using namespace nxtest;
using nx::driver::kBulkRead;
using nx::driver::kBulkReadPackets;
using nx::driver::kPacketBytes;
using nx::driver::PacketReadRequest;

namespace {

using Bytes = std::vector<unsigned char>;

// Everything one reply brings, read packet by packet, until five reads in a
// row bring nothing.
Bytes readSingly(nx::driver::Device& d)
{
    Bytes all;
    const std::uint32_t pipe = 1;
    for (int misses = 0; misses < 5;) {
        unsigned char packet[kPacketBytes];
        std::uint32_t got = 0;
        if (!d.control(kBulkRead, &pipe, sizeof pipe, packet, sizeof packet, &got) || got == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        all.insert(all.end(), packet, packet + got);
    }
    return all;
}

// The same in runs of `packets`, into a buffer starting `offset` bytes into
// an allocation. Every run that fails must report whole packets only.
Bytes readInRuns(nx::driver::Device& d, std::uint32_t packets, std::size_t offset)
{
    Bytes all;
    Bytes buffer(packets * kPacketBytes + offset);
    const PacketReadRequest request{1, packets};
    for (int misses = 0; misses < 5;) {
        std::uint32_t got = 0xFFFFFFFF;
        const bool whole = d.control(kBulkReadPackets, &request, sizeof request, buffer.data() + offset,
                                     packets * kPacketBytes, &got);
        EXPECT_EQ(got % kPacketBytes, 0u);
        EXPECT_EQ(whole, got == packets * kPacketBytes);
        if (got == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        all.insert(all.end(), buffer.begin() + offset, buffer.begin() + offset + got);
    }
    return all;
}

class SimPacketRuns : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        setup(17, 20000, 50, 1.5, 1.5);
        ASSERT_EQ(SetCmdNX(0), 1);
        clock->advance(std::chrono::milliseconds(50));
        ASSERT_EQ(ReadCollectStatus(0), 1);
        device = nx::driver::openDevice("d7316-0");
        ASSERT_TRUE(device);
    }
    void TearDown() override
    {
        device.reset();
        SimFixture::TearDown();
    }
    std::unique_ptr<nx::driver::Device> device;
};

TEST_F(SimPacketRuns, RunsBringTheBytesOfSingleReads)
{
    struct FaultCase {
        const char* name;
        nx::sim::Faults faults;
        std::size_t packets; // of the data reply
    };
    nx::sim::Faults garbage, cut, stall, both;
    garbage.garbageWords = 300;
    cut.cutAfterWords = 1000;
    stall.emptyReads = 3;
    both.garbageWords = 130;
    both.cutAfterWords = 700;
    const FaultCase faults[] = {
        {"plain", {}, 157},     // the start word and 20000 samples
        {"noise first", garbage, 159},
        {"cut short", cut, 8},
        {"empty reads first", stall, 157},
        {"noise, then cut short", both, 7},
    };
    const std::uint32_t runLengths[] = {1, 2, 5, 64, 2048};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        sim->setFaults(0, f.faults);
        ASSERT_EQ(GetDataCmd(0), 1);
        const Bytes single = readSingly(*device);
        ASSERT_EQ(single.size(), f.packets * kPacketBytes);
        for (std::uint32_t run : runLengths) {
            for (std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
                SCOPED_TRACE(testing::Message() << run << " packets a run, buffer offset " << offset);
                ASSERT_EQ(GetDataCmd(0), 1);
                const auto before = sim->counters(0).packetsSent;
                EXPECT_EQ(readInRuns(*device, run, offset), single);
                EXPECT_EQ(sim->counters(0).packetsSent - before, f.packets);
            }
        }
    }
}

TEST_F(SimPacketRuns, StatusBlockInARun)
{
    ASSERT_EQ(GetLogicCmd(0), 1);
    const Bytes single = readSingly(*device);
    ASSERT_EQ(single.size(), 4 * kPacketBytes);
    ASSERT_EQ(GetLogicCmd(0), 1);
    EXPECT_EQ(readInRuns(*device, 3, 0), single);
}

TEST_F(SimPacketRuns, RequestsThatReadNothing)
{
    unsigned char buffer[4 * kPacketBytes];
    std::uint32_t got = 123;
    // Asking for no packets is served, before and after a reply, and reads nothing.
    const PacketReadRequest none{1, 0};
    EXPECT_TRUE(device->control(kBulkReadPackets, &none, sizeof none, nullptr, 0, &got));
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(GetDataCmd(0), 1);
    const auto before = sim->counters(0).packetsSent;
    const struct {
        const char* name;
        PacketReadRequest request;
        std::size_t inSize;
        std::size_t outSize;
        bool ok;
    } cases[] = {
        {"no packets", {1, 0}, sizeof(PacketReadRequest), sizeof buffer, true},
        {"the write pipe", {0, 2}, sizeof(PacketReadRequest), sizeof buffer, false},
        {"a buffer too small", {1, 4}, sizeof(PacketReadRequest), sizeof buffer - 1, false},
        {"a request cut short", {1, 2}, sizeof(PacketReadRequest) - 1, sizeof buffer, false},
    };
    for (const auto& c : cases) {
        got = 123;
        EXPECT_EQ(device->control(kBulkReadPackets, &c.request, c.inSize, buffer, c.outSize, &got), c.ok)
            << c.name;
        EXPECT_EQ(got, 0u) << c.name;
    }
    EXPECT_EQ(sim->counters(0).packetsSent, before) << "nothing of the reply was taken";

    // Once the instrument is unplugged, runs fail.
    sim->unplug(0);
    const PacketReadRequest two{1, 2};
    got = 123;
    EXPECT_FALSE(device->control(kBulkReadPackets, &two, sizeof two, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
}

TEST_F(SimPacketRuns, WithoutAReplyARunFails)
{
    EXPECT_EQ(Trevi_Eraser_Data(0), 1);
    ASSERT_EQ(GetDataCmd(0), 1); // nothing captured: no reply
    unsigned char buffer[2 * kPacketBytes];
    const PacketReadRequest two{1, 2};
    std::uint32_t got = 123;
    EXPECT_FALSE(device->control(kBulkReadPackets, &two, sizeof two, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
}

} // namespace
