// The scripted test backend: presence, queued replies, recorded requests and
// injected faults.
#include "nx/scripted_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>

namespace {

using namespace nx::driver;
using Kind = ScriptEvent::Kind;

// Passed as the 4-byte header of bulk reads (kPipe1) and bulk writes (kPipe0).
constexpr std::uint32_t kPipe1 = 1;
constexpr std::uint32_t kPipe0 = 0;

struct ReadResult {
    bool ok;
    std::uint32_t bytes;
    std::vector<std::uint8_t> data;
};

// The buffer is prefilled with 0xEE and the count with 12345, so bytes the read did not write and
// a count it did not set both show; data is then cut to the count reported.
ReadResult bulkRead(Device& d)
{
    std::vector<std::uint8_t> buf(kPacketBytes, 0xEE);
    std::uint32_t got = 12345;
    bool ok = d.control(kBulkRead, &kPipe1, 4, buf.data(), buf.size(), &got);
    buf.resize(got);
    return {ok, got, buf};
}

TEST(ScriptedBackend, PresenceCanChangeAtAnyTime)
{
    ScriptedBackend b;
    // Opening an absent device fails but is still recorded, as the first of the five events
    // checked below.
    EXPECT_EQ(b.open("d7316-3"), nullptr);
    b.setPresent(3, true);
    EXPECT_TRUE(b.isPresent("d7316-3"));
    auto d = b.open("d7316-3");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(b.openHandles(), 1);

    // Unplugged while open: the handle stays, its requests fail.
    b.setPresent(3, false);
    std::uint8_t frame[84] = {};
    std::uint32_t written = 99;
    EXPECT_FALSE(d->control(kBulkWrite, &kPipe0, 4, frame, sizeof frame, &written));
    // A failed request resets the count to 0 rather than leaving the caller's 99.
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(b.open("d7316-3"), nullptr);
    d.reset();
    EXPECT_EQ(b.openHandles(), 0);

    auto events = b.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::OpenFailed);
    EXPECT_EQ(events[1].kind, Kind::Open);
    EXPECT_EQ(events[2].kind, Kind::Request);
    EXPECT_FALSE(events[2].ok);
    EXPECT_EQ(events[3].kind, Kind::OpenFailed);
    EXPECT_EQ(events[4].kind, Kind::Close);
}

TEST(ScriptedBackend, ReadsQueuedPacketsInOrderThenFails)
{
    ScriptedBackend b;
    b.setPresent(0, true);
    // The two words come back as eight bytes, low byte first; the queued empty read then succeeds
    // with 0 bytes, the 3-byte packet follows, and once the queue is empty a read fails with 0
    // bytes.
    b.queueWords(0, {0x11223344u, kEndOfWordsWord});
    b.queueEmptyReads(0, 1);
    b.queuePacket(0, {1, 2, 3});
    auto d = b.open(ScriptedBackend::deviceName(0));

    auto r1 = bulkRead(*d);
    EXPECT_TRUE(r1.ok);
    EXPECT_EQ(r1.data, (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11, 0x7F, 0x03, 0x3C, 0x4D}));
    auto r2 = bulkRead(*d);
    EXPECT_TRUE(r2.ok);
    EXPECT_EQ(r2.bytes, 0u);
    auto r3 = bulkRead(*d);
    EXPECT_EQ(r3.data, (std::vector<std::uint8_t>{1, 2, 3}));
    auto r4 = bulkRead(*d);
    EXPECT_FALSE(r4.ok);
    EXPECT_EQ(r4.bytes, 0u);

    auto reads = b.requests(kBulkRead);
    ASSERT_EQ(reads.size(), 4u);
    // Each read is recorded with its header bytes in `in` and the bytes it returned in `out`.
    EXPECT_EQ(reads[0].in, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(reads[2].out.size(), 3u);
}

TEST(ScriptedBackend, StatusBlockAndDataReplyArePacketised)
{
    ScriptedBackend b;
    b.setPresent(1, true);
    b.queueStatusBlock(1, 0xA5A5A5A5u, 2, 7, 0x0103);
    EXPECT_EQ(b.queuedPackets(1), 2u);
    std::vector<std::uint32_t> data(300);
    std::iota(data.begin(), data.end(), 1u);
    b.queueDataReply(1, data);
    // Two status packets plus three for the reply, whose 300 words and start word split 128 + 128
    // + 45.
    EXPECT_EQ(b.queuedPackets(1), 5u);

    auto d = b.open("d7316-1");
    auto first = bulkRead(*d);
    ASSERT_EQ(first.bytes, 512u);
    std::uint32_t w[5];
    std::memcpy(w, first.data.data(), sizeof w);
    EXPECT_EQ(w[0], kStatusStartWord);
    EXPECT_EQ(w[1], 0xA5A5A5A5u);
    EXPECT_EQ(w[2], 2u);
    EXPECT_EQ(w[3], 7u);
    EXPECT_EQ(w[4], 0x0103u);
    EXPECT_EQ(bulkRead(*d).bytes, 512u);

    // 301 words: 128 + 128 + 45.
    auto p1 = bulkRead(*d);
    auto p2 = bulkRead(*d);
    auto p3 = bulkRead(*d);
    EXPECT_EQ(p1.bytes, 512u);
    EXPECT_EQ(p2.bytes, 512u);
    EXPECT_EQ(p3.bytes, 45u * 4);
    std::uint32_t head[2];
    std::memcpy(head, p1.data.data(), sizeof head);
    EXPECT_EQ(head[0], kDataStartWord);
    EXPECT_EQ(head[1], 1u);
    std::uint32_t last;
    // The last word of the 180-byte packet sits at offset 176 and is the final data value, 300.
    std::memcpy(&last, p3.data.data() + p3.bytes - 4, 4);
    EXPECT_EQ(last, 300u);
}

TEST(ScriptedBackend, WriteAndVendorFaults)
{
    ScriptedBackend b;
    b.setPresent(2, true);
    auto d = b.open("d7316-2");
    std::uint8_t frame[84];
    std::iota(frame, frame + 84, std::uint8_t{0});
    std::uint32_t n = 0;

    EXPECT_TRUE(d->control(kBulkWrite, &kPipe0, 4, frame, 84, &n));
    EXPECT_EQ(n, 84u);
    // A write limit gives a short but successful write; failWrites makes writes fail with 0 bytes,
    // and clearWriteFaults lifts both.
    b.limitWrites(2, 80);
    EXPECT_TRUE(d->control(kBulkWrite, &kPipe0, 4, frame, 84, &n));
    EXPECT_EQ(n, 80u);
    b.failWrites(2, true);
    EXPECT_FALSE(d->control(kBulkWrite, &kPipe0, 4, frame, 84, &n));
    EXPECT_EQ(n, 0u);
    b.clearWriteFaults(2);
    EXPECT_TRUE(d->control(kBulkWrite, &kPipe0, 4, frame, 84, &n));
    EXPECT_EQ(n, 84u);

    std::uint8_t header[10] = {0, 2, 0, 0, 0xB3};
    std::uint8_t data[10] = {0x0F, 3, 3, 3};
    EXPECT_TRUE(d->control(kVendorRequest, header, 10, data, 10, &n));
    b.failVendorRequests(2, true);
    EXPECT_FALSE(d->control(kVendorRequest, header, 10, data, 10, &n));

    auto writes = b.requests(kBulkWrite);
    // The failed write is recorded as well, making four.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].out, std::vector<std::uint8_t>(frame, frame + 84));
    auto vendor = b.requests(kVendorRequest);
    // The failed vendor request is recorded too, with the header in `in` and the data bytes in
    // `out`.
    ASSERT_EQ(vendor.size(), 2u);
    EXPECT_EQ(vendor[0].in, std::vector<std::uint8_t>(header, header + 10));
    EXPECT_EQ(vendor[0].out, std::vector<std::uint8_t>(data, data + 10));
}

TEST(ScriptedBackend, PausesAreRecordedNotSlept)
{
    ScriptedBackend b;
    auto t0 = std::chrono::steady_clock::now();
    // A pause is added to the list without sleeping, so even 5 s leaves the test well under the 1
    // s bound.
    b.pause(std::chrono::milliseconds(5000));
    b.pause(std::chrono::milliseconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(b.pauses(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000),
                                                                  std::chrono::milliseconds(5)}));
}

// Each of the 4 threads opens, writes once and closes its handle 200 times, so 800 writes and
// three events per iteration (2400) are recorded, with no handle left open.
TEST(ScriptedBackend, RecordsRequestsFromManyThreads)
{
    ScriptedBackend b;
    constexpr int kThreads = 4;
    constexpr int kWrites = 200;
    for (int t = 0; t < kThreads; ++t) {
        b.setPresent(t, true);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&b, t] {
            for (int i = 0; i < kWrites; ++i) {
                auto d = b.open(ScriptedBackend::deviceName(t));
                std::uint8_t byte = static_cast<std::uint8_t>(i);
                std::uint32_t n = 0;
                d->control(kBulkWrite, &kPipe0, 4, &byte, 1, &n);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(b.requests(kBulkWrite).size(), std::size_t(kThreads * kWrites));
    EXPECT_EQ(b.events().size(), std::size_t(kThreads * kWrites * 3));
    EXPECT_EQ(b.openHandles(), 0);
}

// Asks for a run of `packets` packets in one request, with the buffer sized to whole packets and
// prefilled as in bulkRead.
bool readRun(Device& d, std::uint32_t packets, std::vector<std::uint8_t>& buf, std::uint32_t& got)
{
    const PacketReadRequest r{1, packets};
    buf.assign(std::size_t{packets} * kPacketBytes, 0xEE);
    got = 12345;
    return d.control(kBulkReadPackets, &r, sizeof r, buf.data(), buf.size(), &got);
}

TEST(ScriptedBackend, ManyPacketReadIsServedOnlyWhenSwitchedOn)
{
    ScriptedBackend b;
    b.setPresent(0, true);
    auto d = b.open("d7316-0");
    std::vector<std::uint8_t> buf;
    std::uint32_t got = 0;
    // Before servePacketReads the request is unknown and fails; after it, a run of zero packets
    // succeeds with 0 bytes.
    EXPECT_FALSE(readRun(*d, 0, buf, got)); // unknown request
    b.servePacketReads(true);
    EXPECT_TRUE(readRun(*d, 0, buf, got));
    EXPECT_EQ(got, 0u);

    // Packets one after another until a short one; each is a read.
    b.queueWords(0, std::vector<std::uint32_t>(128, 1));
    b.queueWords(0, std::vector<std::uint32_t>(128, 2));
    b.queueWords(0, {3, 3});
    b.queueWords(0, {4});
    EXPECT_FALSE(readRun(*d, 4, buf, got));
    EXPECT_EQ(got, 1032u);
    EXPECT_EQ(buf[1024], 3);
    EXPECT_EQ(buf[1032], 0xEE);
    EXPECT_EQ(b.readCount(0), 3u);
    EXPECT_EQ(b.queuedPackets(0), 1u);

    // Never more than asked for.
    b.clearPackets(0);
    // 384 words make three full packets; a run of two takes 1024 bytes and leaves the third
    // queued.
    b.queueSplit(0, std::vector<std::uint32_t>(128 * 3, 5));
    EXPECT_TRUE(readRun(*d, 2, buf, got));
    EXPECT_EQ(got, 1024u);
    EXPECT_EQ(b.queuedPackets(0), 1u);
}

TEST(ScriptedBackend, PipeModelCountsTheBusTime)
{
    using std::chrono::microseconds;
    constexpr std::uint32_t kRun = 4096; // 2 MiB
    // 4096 packets of 512 bytes at 40e6 bytes per second is about 0.0524 s of wire time.
    const double wire = kRun * 512 / 40e6;
    const struct {
        const char* name;
        int inFlight;
        microseconds overhead;
        double rate;
        double least, most; // seconds
    } cases[] = {
        // The wire stays busy: one overhead before the first packet and up
        // to one microframe after the last.
        {"queued transfers", 8, microseconds(20), 40e6, wire + 20e-6, wire + 145e-6},
        {"half the rate", 8, microseconds(20), 20e6, 2 * wire + 20e-6, 2 * wire + 145e-6},
        // One transfer at a time: the wire waits for the host on each of the
        // 32 transfers.
        {"one at a time", 1, microseconds(200), 40e6, wire + 32 * 200e-6, wire + 32 * 325e-6},
    };
    for (const auto& c : cases) {
        ScriptedBackend b;
        b.setPresent(0, true);
        b.servePacketReads(true);
        PipeModel m;
        m.transfersInFlight = c.inFlight;
        m.transferOverhead = c.overhead;
        m.bytesPerSecond = c.rate;
        b.setPipeModel(m);
        // The count is one word short of kRun * 128, so that with the start word the reply fills
        // exactly kRun full packets.
        b.queueGeneratedDataReply(0, kRun * 128 - 1, 1);
        auto d = b.open("d7316-0");
        std::vector<std::uint8_t> buf;
        std::uint32_t got = 0;
        ASSERT_TRUE(readRun(*d, kRun, buf, got)) << c.name;
        const double t = std::chrono::duration<double>(b.modelledTime()).count();
        EXPECT_GE(t, c.least) << c.name;
        EXPECT_LE(t, c.most) << c.name;
    }

    // One packet a request: each waits for the end of its microframe.
    ScriptedBackend b;
    b.setPresent(0, true);
    auto d = b.open("d7316-0");
    for (int i = 0; i < 10; ++i) {
        b.queueWords(0, std::vector<std::uint32_t>(128, 7));
        ASSERT_TRUE(bulkRead(*d).ok);
    }
    // Ten single-packet reads cost one 125 µs microframe each, 1250 µs in all; a pause adds its
    // 5000 µs to the modelled time, and the reset brings it back to zero.
    EXPECT_EQ(b.modelledTime(), std::chrono::microseconds(10 * 125));
    b.pause(std::chrono::milliseconds(5));
    EXPECT_EQ(b.modelledTime(), std::chrono::microseconds(10 * 125 + 5000));
    b.resetModelledTime();
    EXPECT_EQ(b.modelledTime().count(), 0);
}

} // namespace
