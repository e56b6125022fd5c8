// Status operations: one status request and one 256-word block each.
#include "devlib_fixture.h"
#include "reply_script.h"

#include <functional>

namespace {

using namespace nxtest;

// Marks device 0 present for every test. The block helper builds a 256-word status reply from its
// four fields through the scripted backend.
class StatusRead : public DevlibTest {
protected:
    void SetUp() override
    {
        DevlibTest::SetUp();
        backend->setPresent(0, true);
    }
    static std::vector<std::uint32_t> block(std::uint32_t levels, std::uint32_t state,
                                            std::uint32_t module, std::uint32_t version)
    {
        return nx::driver::ScriptedBackend::statusBlock(levels, state, module, version);
    }
};

// Completion holds from state 2 upward across the whole unsigned range, so 0xFFFFFFFF counts as
// complete. Each call must use up its queued block entirely.
TEST_F(StatusRead, CaptureCompleteFromStateTwoUp)
{
    const struct {
        std::uint32_t state;
        int32_t complete;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x7FFFFFFF, 1}, {0xFFFFFFFF, 1}};
    for (const auto& c : cases) {
        backend->queueStatusBlock(0, 0, c.state);
        EXPECT_EQ(ReadCollectStatus(0), c.complete) << c.state;
        EXPECT_EQ(backend->queuedPackets(0), 0u);
    }
}

// Each operation consumes one status block, so four identical blocks are queued for the four
// calls. Levels, state, the module word 0x77 and the version each come from a word of their own.
TEST_F(StatusRead, EachOperationPicksItsWord)
{
    backend->queueStatusBlock(0, 0xDEADBEEF, 2, 0x77, 0x0105);
    backend->queueStatusBlock(0, 0xDEADBEEF, 2, 0x77, 0x0105);
    backend->queueStatusBlock(0, 0xDEADBEEF, 2, 0x77, 0x0105);
    backend->queueStatusBlock(0, 0xDEADBEEF, 2, 0x77, 0x0105);
    std::uint32_t levels = 0;
    EXPECT_EQ(ReadLogicData(0, &levels), 1);
    EXPECT_EQ(levels, 0xDEADBEEFu);
    EXPECT_EQ(Trevi_Read_Trig_Status(0), 2);
    EXPECT_EQ(Trevi_ReadData(0), 0x77);
    EXPECT_EQ(ReadDevVersion(0), 0x0105);
}

// The request goes out in one open-close session, followed by a 5 ms pause. A second session then
// makes two requests to collect the reply.
TEST_F(StatusRead, RequestPauseThenReads)
{
    backend->queueStatusBlock(0, 0, 0);
    ReadCollectStatus(0);
    auto events = backend->events();
    using Kind = nx::driver::ScriptEvent::Kind;
    std::vector<Kind> kinds;
    for (const auto& e : events) {
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Request, Kind::Close, Kind::Pause,
                                        Kind::Open, Kind::Request, Kind::Request, Kind::Close}));
    auto write = backend->requests(nx::driver::kBulkWrite).at(0);
    // Bytes 82 and 83 of the status request are 0x3A 0x4B, unlike the 0x5A 0x6B of a sample read.
    EXPECT_EQ(write.out[82], 0x3A);
    EXPECT_EQ(write.out[83], 0x4B);
    EXPECT_EQ(events[3].pause, std::chrono::milliseconds(5));
    EXPECT_EQ(backend->requests(nx::driver::kBulkRead).at(0).in,
              (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// Words before the start word are skipped, including a near miss of the end word. The read stops
// once 256 words are gathered, so the following 0x99 packet stays queued.
TEST_F(StatusRead, GarbageBeforeTheStartWordIsDropped)
{
    std::vector<std::uint32_t> words = {0x11111111, 0x22222222, kEndWord ^ 1, 0};
    const auto b = block(0x0F0F, 3, 0, 0x0201);
    words.insert(words.end(), b.begin(), b.end());
    backend->queueSplit(0, words);
    backend->queueWords(0, {0x99}); // not part of this reply
    EXPECT_EQ(ReadDevVersion(0), 0x0201);
    EXPECT_EQ(backend->queuedPackets(0), 1u);

    // Here the start word sits mid-packet after two stray words. It and the next two words, plus
    // 253 zeros, make the 256 words, and levels is the word right after the start word.
    backend->queueWords(0, {0x5, 0x6, kStatusStart, 0xABCD, 2});
    backend->queueSplit(0, std::vector<std::uint32_t>(253, 0));
    std::uint32_t levels = 0;
    EXPECT_EQ(ReadLogicData(0, &levels), 1);
    EXPECT_EQ(levels, 0xABCDu);
}

// Two hundred of the 256 words are not enough. The five-empty script and the script that simply
// runs out must both fail without writing levels.
TEST_F(StatusRead, ShortReplyThenFiveEmptyReadsFails)
{
    const auto b = block(0x1234, 2, 0, 0);
    const std::vector<std::uint32_t> first200(b.begin(), b.begin() + 200);
    // Five empty packets end the read; what follows them is not read.
    const std::function<void()> fiveEmpty = [&] {
        backend->queueSplit(0, first200);
        backend->queueEmptyReads(0, 5);
        backend->queueWords(0, {0x42});
    };
    // Nothing more queued: the read requests fail, which counts the same.
    const std::function<void()> nothingMore = [&] { backend->queueSplit(0, first200); };
    for (const auto& script : {fiveEmpty, nothingMore}) {
        script();
        EXPECT_EQ(ReadCollectStatus(0), 0);
        backend->clearPackets(0);
        script();
        std::uint32_t levels = 0xCAFE;
        EXPECT_EQ(ReadLogicData(0, &levels), 0);
        EXPECT_EQ(levels, 0xCAFEu);
        backend->clearPackets(0);
    }
    // After five empty packets the read stops, so the 0x42 packet stays queued and the last bulk
    // read returned no bytes.
    fiveEmpty();
    ReadCollectStatus(0);
    EXPECT_EQ(backend->queuedPackets(0), 1u);
    auto reads = backend->requests(nx::driver::kBulkRead);
    EXPECT_EQ(reads.back().returned, 0u);
}

// Each non-empty packet restarts the count of empty reads. Runs of four between the 100 + 100 + 56
// words therefore still let all 256 arrive.
TEST_F(StatusRead, FourEmptyReadsInARowAreTolerated)
{
    const auto b = block(0x1234, 2, 0, 0);
    backend->queueWords(0, std::span(b.data(), 100));
    backend->queueEmptyReads(0, 4);
    backend->queueWords(0, std::span(b.data() + 100, 100));
    backend->queueEmptyReads(0, 4);
    backend->queueWords(0, std::span(b.data() + 200, 56));
    EXPECT_EQ(ReadCollectStatus(0), 1);
}

TEST_F(StatusRead, AbsentDeviceOrBadIndexGivesZero)
{
    // An absent device leaves levels as it was. Index 64 is refused by every operation without
    // backend traffic, even when marked present, and a null levels pointer also gives 0.
    std::uint32_t levels = 7;
    EXPECT_EQ(ReadLogicData(1, &levels), 0);
    EXPECT_EQ(levels, 7u);
    EXPECT_EQ(ReadDevVersion(1), 0);
    backend->clearEvents();
    backend->setPresent(64, true);
    EXPECT_EQ(ReadCollectStatus(64), 0);
    EXPECT_EQ(ReadLogicData(64, &levels), 0);
    EXPECT_EQ(Trevi_Read_Trig_Status(64), 0);
    EXPECT_EQ(Trevi_ReadData(64), 0);
    EXPECT_EQ(ReadDevVersion(64), 0);
    EXPECT_TRUE(backend->events().empty());
    EXPECT_EQ(ReadLogicData(0, nullptr), 0);
}

TEST_F(StatusRead, MatchesTheReferenceReaderOnRandomReplies)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        const auto packets = randomReply(rng, kStatusStart);
        for (const auto& p : packets) {
            backend->queuePacket(0, p);
        }
        // With keepStart set the reference stores the start word first, so levels must equal its
        // second stored word. On failure levels keeps its seed value.
        const ReferenceResult ref = referenceRead(packets, kStatusStart, 256, true);
        std::uint32_t levels = 0xFEEDFACE;
        const int32_t ok = ReadLogicData(0, &levels);
        ASSERT_EQ(ok, ref.ok ? 1 : 0) << "round " << round;
        if (ref.ok) {
            ASSERT_EQ(ref.stored[0], kStatusStart);
            ASSERT_EQ(levels, ref.stored[1]) << "round " << round;
        } else {
            ASSERT_EQ(levels, 0xFEEDFACEu);
        }
        // Reads the reference made past the last packet are capped before being compared with the
        // packets left queued.
        const std::size_t consumed = std::min(ref.packetsRead, packets.size());
        ASSERT_EQ(backend->queuedPackets(0), packets.size() - consumed) << "round " << round;
        backend->clearPackets(0);
    }
}

} // namespace
