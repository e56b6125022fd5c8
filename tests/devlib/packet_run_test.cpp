// Sample reads in runs of packets: where the backend serves the many-packet
// read, the data reply arrives in few requests, never past its last word,
// with the same words as packet-by-packet reads; a run that comes back
// short ends the read as failed with what arrived kept.
#include "devlib_fixture.h"
#include "reply_script.h"

#include "nx/packet_reads.h"

#include <numeric>

namespace {

using namespace nxtest;
using nx::driver::kBulkRead;
using nx::driver::kBulkReadPackets;
using nx::driver::PacketReadRequest;

constexpr std::uint32_t kGuard = 0xC0FFEE00;
constexpr std::uint32_t kSentinel = 0x5E5E5E5E;

PacketReadRequest requestOf(const nx::driver::ScriptEvent& e)
{
    PacketReadRequest r;
    EXPECT_EQ(e.in.size(), sizeof r);
    std::memcpy(&r, e.in.data(), std::min(e.in.size(), sizeof r));
    return r;
}

std::vector<std::uint32_t> counting(std::uint32_t n)
{
    std::vector<std::uint32_t> v(n);
    std::iota(v.begin(), v.end(), 1u);
    return v;
}

class PacketRun : public DevlibTest {
protected:
    void SetUp() override
    {
        DevlibTest::SetUp();
        backend->setPresent(0, true);
        backend->servePacketReads(true);
    }
};

TEST_F(PacketRun, WholeReplyInRunsNeverPastItsLastWord)
{
    // count, then the runs expected (packets each) before 512-byte reads
    // take the rest.
    const struct {
        std::uint32_t count;
        std::vector<std::uint32_t> runs;
        std::size_t singleReads;
    } cases[] = {
        {255, {}, 2},               // too short for a run: 256 words in two packets
        {256, {2}, 1},              // 257 words: two full packets, then the last word
        {2048, {16}, 1},
        {2047, {15}, 1},            // the 16th packet holds the last word
        {5000, {39}, 1},
        {300000, {2048, 295}, 1},   // a run is at most 1 MiB
        {262399, {2048, 2}, 0},     // 262400 words: whole packets, the last ones in a run
    };
    for (const auto& c : cases) {
        backend->clearPackets(0);
        backend->clearEvents();
        const auto data = counting(c.count);
        backend->queueDataReply(0, data);
        backend->queueWords(0, {kSentinel});
        std::vector<std::uint32_t> dest(c.count + 1, kGuard);
        std::uint32_t progress = 0;
        ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), c.count, 0, &progress), 1) << c.count;
        EXPECT_EQ(progress, c.count) << c.count;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), dest.begin())) << c.count;
        EXPECT_EQ(dest[c.count], kGuard) << c.count;
        EXPECT_EQ(backend->queuedPackets(0), 1u) << c.count << ": read past the reply";

        std::vector<std::uint32_t> runs;
        const auto packetReads = backend->requests(kBulkReadPackets);
        for (std::size_t i = 0; i < packetReads.size(); ++i) {
            const PacketReadRequest r = requestOf(packetReads[i]);
            EXPECT_EQ(r.pipe, 1u);
            EXPECT_TRUE(packetReads[i].ok);
            if (i == 0 && c.count >= 256)
                EXPECT_EQ(r.packets, 0u) << "asks first whether runs are served";
            else
                runs.push_back(r.packets);
        }
        EXPECT_EQ(runs, c.runs) << c.count;
        EXPECT_EQ(backend->requests(kBulkRead).size(), c.singleReads) << c.count;
    }
}

TEST_F(PacketRun, SameWordsAsPacketByPacketOnRandomFullPacketReplies)
{
    // Markers anywhere in full packets: the end word still ends its packet
    // and words before the start word are still dropped inside a run.
    std::mt19937 rng(4242);
    for (int round = 0; round < 300; ++round) {
        std::vector<Packet> packets;
        const int n = std::uniform_int_distribution<int>(2, 24)(rng);
        for (int k = 0; k < n; ++k) {
            std::vector<std::uint32_t> w(128);
            for (auto& v : w) {
                const int pick = std::uniform_int_distribution<int>(0, 999)(rng);
                v = pick < 3 ? kDataStart : pick < 6 ? kEndWord : static_cast<std::uint32_t>(rng());
            }
            if (k == 0)
                w[std::uniform_int_distribution<int>(0, 5)(rng)] = kDataStart;
            packets.push_back(packetOf(w));
        }
        const auto count = std::uniform_int_distribution<std::uint32_t>(256, 128 * 26)(rng);
        const ReferenceResult ref = referenceRead(packets, kDataStart, count, false);
        backend->clearPackets(0);
        for (const auto& p : packets)
            backend->queuePacket(0, p);
        std::vector<std::uint32_t> dest(count + 1, kGuard);
        std::uint32_t progress = 0;
        ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), count, 0, &progress), ref.ok ? 1 : 0)
            << "round " << round;
        ASSERT_EQ(progress, ref.stored.size()) << "round " << round;
        ASSERT_TRUE(std::equal(ref.stored.begin(), ref.stored.end(), dest.begin())) << round;
        ASSERT_TRUE(std::all_of(dest.begin() + ref.stored.size(), dest.end(),
                                [](std::uint32_t w) { return w == kGuard; }))
            << "round " << round;
        ASSERT_EQ(backend->queuedPackets(0),
                  packets.size() - std::min(ref.packetsRead, packets.size()))
            << "round " << round;
    }
}

TEST_F(PacketRun, LongRunsWithRareMarkersReadAsPacketByPacket)
{
    // Long runs of mostly plain packets are stored a piece at a time: a
    // marker in any packet, at a piece's edge or none at all, a short last
    // packet, and a count ending inside a packet give the reference's words.
    std::mt19937 rng(31337);
    for (int round = 0; round < 60; ++round) {
        std::vector<Packet> packets;
        const int n = std::uniform_int_distribution<int>(30, 140)(rng);
        const int markers = std::uniform_int_distribution<int>(0, 3)(rng);
        std::vector<std::vector<std::uint32_t>> words(n, std::vector<std::uint32_t>(128));
        for (auto& p : words)
            for (auto& v : p)
                v = static_cast<std::uint32_t>(rng()) & 0x7FFFFFFFu;
        words[0][std::uniform_int_distribution<int>(0, 3)(rng)] = kDataStart;
        for (int m = 0; m < markers; ++m) {
            // Often the first or last word of a packet, where pieces meet.
            const int k = std::uniform_int_distribution<int>(1, n - 1)(rng);
            const int at = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 0
                : std::uniform_int_distribution<int>(0, 1)(rng) ? 127
                : std::uniform_int_distribution<int>(0, 127)(rng);
            words[k][at] = rng() % 2 ? kEndWord : kDataStart;
        }
        if (round % 3 == 0)
            words.back().resize(std::uniform_int_distribution<int>(1, 127)(rng));
        for (const auto& p : words)
            packets.push_back(packetOf(p));
        const auto count = std::uniform_int_distribution<std::uint32_t>(256, 128 * (n + 2))(rng);
        const ReferenceResult ref = referenceRead(packets, kDataStart, count, false);
        backend->clearPackets(0);
        for (const auto& p : packets)
            backend->queuePacket(0, p);
        std::vector<std::uint32_t> dest(count + 1, kGuard);
        std::uint32_t progress = 0;
        ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), count, 0, &progress), ref.ok ? 1 : 0) << "round " << round;
        ASSERT_EQ(progress, ref.stored.size()) << "round " << round;
        ASSERT_TRUE(std::equal(ref.stored.begin(), ref.stored.end(), dest.begin())) << "round " << round;
        ASSERT_TRUE(std::all_of(dest.begin() + ref.stored.size(), dest.end(),
                                [](std::uint32_t w) { return w == kGuard; }))
            << "round " << round;
    }
}

TEST_F(PacketRun, ShortfallEndsTheReadWithWhatArrivedKept)
{
    const struct {
        const char* name;
        std::uint32_t fullPackets; // of the reply, start word first
        bool shortPacket;          // then a short one
        std::uint64_t unplugAfter; // packets, 0 for never
        std::uint32_t stored;
        std::size_t leftOver;
    } cases[] = {
        {"short packet in a run", 5, true, 0, 5 * 128 - 1 + 10, 3},
        {"reply runs out in a run", 5, false, 0, 5 * 128 - 1, 0},
        {"unplugged in a run", 8, false, 3, 3 * 128 - 1, 5},
    };
    for (const auto& c : cases) {
        backend->clearPackets(0);
        backend->clearEvents();
        backend->setPresent(0, true);
        std::vector<std::uint32_t> words = {kDataStart};
        for (std::uint32_t i = 1; i < c.fullPackets * 128; ++i)
            words.push_back(i);
        backend->queueSplit(0, words);
        if (c.shortPacket) {
            backend->queueWords(0, counting(10));
            // Full packets behind the short one are not read.
            for (int k = 0; k < 3; ++k)
                backend->queueWords(0, counting(128));
        }
        if (c.unplugAfter)
            backend->unplugAfterReads(0, c.unplugAfter);
        const std::uint32_t count = 4096;
        std::vector<std::uint32_t> dest(count, kGuard);
        std::uint32_t progress = kGuard;
        EXPECT_EQ(ReadSrcDataPrivate(0, dest.data(), count, 0, &progress), 0) << c.name;
        EXPECT_EQ(progress, c.stored) << c.name;
        EXPECT_EQ(dest[0], 1u) << c.name;
        EXPECT_EQ(dest[c.stored], kGuard) << c.name;
        EXPECT_EQ(backend->queuedPackets(0), c.leftOver) << c.name;
        // It ends with the run: no packet-by-packet reads after it.
        EXPECT_TRUE(backend->requests(kBulkRead).empty()) << c.name;
        EXPECT_EQ(backend->requests(kBulkReadPackets).size(), 2u) << c.name;
    }
}

TEST_F(PacketRun, RunThatBringsNothingIsAnEmptyRead)
{
    // Nothing queued: five empty runs in a row end the read, as five empty
    // reads do.
    std::vector<std::uint32_t> dest(1024, kGuard);
    EXPECT_EQ(ReadSrcData(0, dest.data(), 1024, 0), 0);
    EXPECT_EQ(backend->requests(kBulkReadPackets).size(), 1u + 5u);
    EXPECT_EQ(dest[0], kGuard);

    // An empty packet first, then the reply: the empty run is a miss and
    // the next run reads the reply in full.
    backend->clearEvents();
    backend->queueEmptyReads(0, 1);
    const auto data = counting(1024);
    backend->queueDataReply(0, data);
    EXPECT_EQ(ReadSrcData(0, dest.data(), 1024, 0), 1);
    EXPECT_EQ(dest, data);
}

TEST_F(PacketRun, WithoutTheRequestPacketByPacketReadsAsBefore)
{
    backend->servePacketReads(false);
    const auto data = counting(2048);
    backend->queueDataReply(0, data);
    std::vector<std::uint32_t> dest(2048, kGuard);
    std::uint32_t progress = 0;
    ASSERT_EQ(ReadSrcDataPrivate(0, dest.data(), 2048, 0, &progress), 1);
    EXPECT_EQ(progress, 2048u);
    EXPECT_EQ(dest, data);
    const auto asked = backend->requests(kBulkReadPackets);
    ASSERT_EQ(asked.size(), 1u); // the question, refused
    EXPECT_FALSE(asked[0].ok);
    EXPECT_EQ(backend->requests(kBulkRead).size(), 17u);
}

TEST_F(PacketRun, StatusBlocksAreReadPacketByPacket)
{
    backend->queueStatusBlock(0, 0xA5A5A5A5, 2);
    std::uint32_t levels = 0;
    EXPECT_EQ(ReadLogicData(0, &levels), 1);
    EXPECT_EQ(levels, 0xA5A5A5A5u);
    EXPECT_TRUE(backend->requests(kBulkReadPackets).empty());
    EXPECT_EQ(backend->requests(kBulkRead).size(), 2u);
}

// Acknowledges every request other than a bulk read with the buffer's size,
// as simple stand-ins for the driver do; bulk reads take queued packets.
class AcknowledgingBackend final : public nx::driver::Backend {
public:
    std::vector<Packet> packets;
    std::vector<std::uint32_t> codes;

    std::unique_ptr<nx::driver::Device> open(std::string_view) override
    {
        struct Dev final : nx::driver::Device {
            AcknowledgingBackend& b;
            explicit Dev(AcknowledgingBackend& owner) : b(owner) {}
            bool control(std::uint32_t code, const void*, std::size_t, void* out, std::size_t outSize,
                         std::uint32_t* returned) override
            {
                b.codes.push_back(code);
                *returned = static_cast<std::uint32_t>(outSize);
                if (code != kBulkRead)
                    return true;
                if (b.packets.empty())
                    return false;
                const Packet p = b.packets.front();
                b.packets.erase(b.packets.begin());
                *returned = static_cast<std::uint32_t>(std::min(p.size(), outSize));
                std::memcpy(out, p.data(), *returned);
                return true;
            }
        };
        return std::make_unique<Dev>(*this);
    }
    void pause(std::chrono::milliseconds) override {}
};

TEST(PacketRunQuestion, ADeviceThatAcknowledgesEverythingIsReadPacketByPacket)
{
    auto owned = std::make_unique<AcknowledgingBackend>();
    AcknowledgingBackend* backend = owned.get();
    auto previous = nx::driver::setBackend(std::move(owned));
    std::vector<std::uint32_t> words = {kDataStart};
    const auto data = counting(1024);
    words.insert(words.end(), data.begin(), data.end());
    for (std::size_t at = 0; at < words.size(); at += 128)
        backend->packets.push_back(packetOf(std::vector<std::uint32_t>(
            words.begin() + at, words.begin() + std::min(words.size(), at + 128))));
    std::vector<std::uint32_t> dest(1024, kGuard);
    const int32_t ok = ReadSrcData(0, dest.data(), 1024, 0);
    const auto codes = backend->codes;
    nx::driver::setBackend(std::move(previous));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(dest, data);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kBulkReadPackets), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kBulkRead), 9);
}

} // namespace
