// Sample reads: the data reply goes straight into the caller's buffer, and
// the progress counter follows it.
#include "devlib_fixture.h"
#include "reply_script.h"

#include <atomic>
#include <numeric>
#include <thread>

namespace {

using namespace nxtest;

// Fill value for destination words the read must not touch; any overwritten guard reveals a write
// past the stored words.
constexpr std::uint32_t kGuard = 0xC0FFEE00;

// Values run upward from `from`, so with the default start the last of n words equals n; the
// threaded test relies on this for its final check.
std::vector<std::uint32_t> counting(std::uint32_t n, std::uint32_t from = 1)
{
    std::vector<std::uint32_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Only device 0 is marked present, so device 1 stays absent for the refusal test.
class SampleRead : public DevlibTest {
protected:
    void SetUp() override
    {
        DevlibTest::SetUp();
        backend->setPresent(0, true);
    }
};

TEST_F(SampleRead, FullDepthFillsBufferAndProgress)
{
    const auto data = counting(2048);
    backend->queueDataReply(0, data);
    // The buffer is four words longer than the depth, and the first guard after the data must stay
    // intact.
    std::vector<std::uint32_t> dest(2048 + 4, kGuard);
    std::uint32_t progress = 0;
    ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), 2048, 50, &progress), 1);
    EXPECT_EQ(progress, 2048u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dest.begin()));
    EXPECT_EQ(dest[2048], kGuard);

    auto write = backend->requests(nx::driver::kBulkWrite).at(0);
    // Bytes 82 and 83 of the sample-read request are 0x5A 0x6B, where the status request in the
    // status tests carries 0x3A 0x4B.
    EXPECT_EQ(write.out[82], 0x5A);
    EXPECT_EQ(write.out[83], 0x6B);
    EXPECT_EQ(backend->pauses(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5)}));
    // The reply holds the 2048 data words preceded by the data start word.
    EXPECT_EQ(backend->requests(nx::driver::kBulkRead).size(), 17u); // 2049 words
}

// Each case gives the packets, the words asked for, the result, the words stored and the packets
// that must stay unread. A failed read still keeps what it stored: the short reply stores 1 and 2,
// meets five empty packets, returns 0 and leaves {3} queued.
TEST_F(SampleRead, ReplyShapes)
{
    const struct {
        const char* name;
        std::vector<std::vector<std::uint32_t>> packets;
        std::uint32_t count;
        int32_t result;
        std::vector<std::uint32_t> stored;
        std::size_t leftOver;
    } cases[] = {
        {"end word mid-packet ends only that packet",
         {{kDataStart, 1, 2, 3, kEndWord, 99, 98}, {4, 5, 6}},
         6, 1, {1, 2, 3, 4, 5, 6}, 0},
        {"words before the start word are dropped",
         {{7, 8, kEndWord, kDataStart, 9}, {7, 8, kDataStart, 1, 2}, {3}},
         3, 1, {1, 2, 3}, 0},
        {"a status start word is data",
         {{kDataStart, kStatusStart, 5}},
         2, 1, {kStatusStart, 5}, 0},
        {"a second data start word is not stored",
         {{kDataStart, 1, kDataStart, 2}},
         2, 1, {1, 2}, 0},
        {"the read stops at the word count",
         {{kDataStart, 1, 2, 3, 4}, {5}},
         2, 1, {1, 2}, 1},
        {"short reply",
         {{kDataStart, 1, 2}, {}, {}, {}, {}, {}, {3}},
         3, 0, {1, 2}, 1},
        {"no start word at all",
         {{1, 2, 3}, {4}},
         2, 0, {}, 0},
        {"zero words asked for",
         {{kDataStart, 1}},
         0, 1, {}, 1},
    };
    for (const auto& c : cases) {
        backend->clearPackets(0);
        for (const auto& p : c.packets) {
            backend->queuePacket(0, packetOf(p));
        }
        // Two guard words past the count catch any write beyond it.
        std::vector<std::uint32_t> dest(c.count + 2, kGuard);
        std::uint32_t progress = kGuard;
        EXPECT_EQ(ReadSrcDataPrivate(0, dest.data(), c.count, 0, &progress), c.result) << c.name;
        std::vector<std::uint32_t> expected = c.stored;
        expected.resize(dest.size(), kGuard);
        EXPECT_EQ(dest, expected) << c.name;
        // Progress is written only once a word is stored, so a case that stores nothing must leave
        // the guard value in it.
        EXPECT_EQ(progress, c.stored.empty() ? kGuard : c.stored.size()) << c.name;
        EXPECT_EQ(backend->queuedPackets(0), c.leftOver) << c.name;
    }
}

// The 14-byte packet yields two whole words after the start word. Its two stray bytes are dropped
// rather than joined to the next packet, so the third word is 9.
TEST_F(SampleRead, OnlyWholeWordsOfAPacketCount)
{
    Packet p = packetOf({kDataStart, 0x01020304, 0x05060708});
    p.push_back(0xAA); // two stray bytes
    p.push_back(0xBB);
    backend->queuePacket(0, p);
    backend->queueWords(0, {9});
    std::uint32_t dest[3] = {};
    EXPECT_EQ(ReadSrcData(0, dest, 3, 0), 1);
    EXPECT_EQ(dest[0], 0x01020304u);
    EXPECT_EQ(dest[1], 0x05060708u);
    EXPECT_EQ(dest[2], 9u);
}

TEST_F(SampleRead, RefusedWithoutDeviceBufferOrValidIndex)
{
    std::uint32_t dest[4] = {};
    std::uint32_t progress = 0;
    EXPECT_EQ(ReadSrcData(1, dest, 4, 0), 0); // absent
    // The first call's traffic is cleared here. The empty event list then shows that a null buffer
    // and index 64, even marked present, are refused before any request.
    backend->clearEvents();
    EXPECT_EQ(ReadSrcDataPrivate(0, nullptr, 4, 0, &progress), 0);
    backend->setPresent(64, true);
    EXPECT_EQ(ReadSrcData(64, dest, 4, 0), 0);
    EXPECT_TRUE(backend->events().empty());
}

TEST_F(SampleRead, MatchesTheReferenceReaderOnRandomReplies)
{
    // The fixed seed makes all 600 rounds repeatable, so a failing round number can be replayed.
    std::mt19937 rng(777);
    for (int round = 0; round < 600; ++round) {
        const auto packets = randomReply(rng, kDataStart);
        for (const auto& p : packets) {
            backend->queuePacket(0, p);
        }
        // Counts start at 0, which the reference accepts at once without reading any packet.
        const auto count = std::uniform_int_distribution<std::uint32_t>(0, 700)(rng);
        const ReferenceResult ref = referenceRead(packets, kDataStart, count, false);
        std::vector<std::uint32_t> dest(count + 1, kGuard);
        std::uint32_t progress = 0;
        ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), count, 0, &progress), ref.ok ? 1 : 0)
            << "round " << round;
        ASSERT_EQ(progress, ref.stored.size()) << "round " << round;
        ASSERT_TRUE(std::equal(ref.stored.begin(), ref.stored.end(), dest.begin())) << round;
        ASSERT_TRUE(std::all_of(dest.begin() + ref.stored.size(), dest.end(),
                                [](std::uint32_t w) { return w == kGuard; }))
            << "round " << round;
        // The reference counts reads past the last packet as empty reads, so its read count is
        // capped at the packet count before being compared with what stayed queued.
        const std::size_t consumed = std::min(ref.packetsRead, packets.size());
        ASSERT_EQ(backend->queuedPackets(0), packets.size() - consumed) << "round " << round;
        backend->clearPackets(0);
    }
}

TEST_F(SampleRead, ProgressIsReadableFromAnotherThread)
{
    // 2^18 words keep the read running long enough for the watcher to sample progress many times;
    // the sorted check requires the samples never to decrease.
    constexpr std::uint32_t kWords = 1 << 18;
    backend->queueDataReply(0, counting(kWords));
    std::vector<std::uint32_t> dest(kWords);
    std::uint32_t progress = 0;
    std::atomic<bool> done{false};
    std::vector<std::uint32_t> seen;
    std::thread watcher([&] {
        while (!done.load()) {
            // atomic_ref gives a race-free view of the plain progress word while
            // ReadSrcDataPrivate updates it on the other thread.
            seen.push_back(std::atomic_ref<std::uint32_t>(progress).load(std::memory_order_relaxed));
        }
    });
    const int32_t ok = ReadSrcDataPrivate(0, dest.data(), kWords, 0, &progress);
    done = true;
    watcher.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(progress, kWords);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Because the counting starts at 1, the last word received equals kWords.
    EXPECT_EQ(dest.back(), kWords);
}

} // namespace
