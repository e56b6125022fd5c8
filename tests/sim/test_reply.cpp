// Packets on the bulk-read pipe: start words, end-of-words words, padding
// and the injected faults.
#include "reply.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nx::sim;

namespace {

// Takes packets until nextPacket returns false. maxPackets bounds the loop if a reply never ends.
std::vector<std::vector<std::uint32_t>> drain(Reply& r, int maxPackets = 1000)
{
    std::vector<std::vector<std::uint32_t>> packets;
    std::vector<std::uint32_t> p(kPacketWords);
    for (int i = 0; i < maxPackets && r.nextPacket(p.data()); ++i) {
        packets.push_back(p);
    }
    return packets;
}

// The words a host reader keeps: after the start word, up to each
// packet's end-of-words word.
std::vector<std::uint32_t> useful(const std::vector<std::vector<std::uint32_t>>& packets, std::uint32_t start)
{
    // Words before the first start word, such as injected noise, are dropped. In each packet,
    // reading stops at the end-of-words word, so padding after it is ignored.
    std::vector<std::uint32_t> out;
    bool started = false;
    for (const auto& p : packets) {
        for (std::uint32_t w : p) {
            if (w == kEndOfWordsWord) {
                break;
            }
            if (w == start) {
                started = true;
                continue;
            }
            if (started) {
                out.push_back(w);
            }
        }
    }
    return out;
}

std::shared_ptr<const SamplePlan> plan()
{
    // Every test builds its streams from a plan made the same way, so two SampleStreams with the
    // same second argument are expected to produce the same words.
    return std::make_shared<const SamplePlan>(0, 500'000, readMasks(1.5, 1.5), 4096);
}

} // namespace

TEST(SimReply, StatusBlockComesInFourClosedPackets)
{
    std::array<std::uint32_t, 256> block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Each word is distinct, so a word that is lost, doubled or moved changes the result.
        block[i] = 1000 + static_cast<std::uint32_t>(i);
    }
    block[0] = kStatusStartWord;
    Reply r = Reply::status(block, Faults{});
    const auto packets = drain(r);
    // 256 words in four packets means 64 words each. Word 64 holds the end-of-words word and the
    // rest is zero padding.
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0][0], kStatusStartWord);
    for (const auto& p : packets) {
        EXPECT_EQ(p[64], kEndOfWordsWord);
        EXPECT_EQ(p[127], 0u);
    }
    const auto words = useful(packets, kStatusStartWord);
    EXPECT_EQ(words, std::vector<std::uint32_t>(block.begin() + 1, block.end()));
}

TEST(SimReply, DataFillsPacketsAndClosesTheLastOne)
{
    for (std::uint64_t count : {0ull, 1ull, 127ull, 128ull, 2048ull}) {
        Reply r = Reply::data(SampleStream(plan(), 10), count, Faults{});
        const auto packets = drain(r);
        // The start word plus `count` samples fill 128-word packets. For count = 127 that is 128
        // words, one full packet with no end-of-words word; for count = 128 it is 129 words, and
        // the second packet is closed at index 1.
        ASSERT_EQ(packets.size(), count / 128 + 1) << count;
        EXPECT_EQ(packets[0][0], kDataStartWord);
        const bool closed = (count + 1) % 128 != 0;
        EXPECT_EQ(closed, packets.back()[(count + 1) % 128] == kEndOfWordsWord) << count;
        std::vector<std::uint32_t> expected(count);
        SampleStream(plan(), 10).fill(expected.data(), count);
        EXPECT_EQ(useful(packets, kDataStartWord), expected) << count;
    }
}

TEST(SimReply, Faults)
{
    std::vector<std::uint32_t> expected(300);
    SampleStream(plan(), 0).fill(expected.data(), expected.size());

    Faults garbage;
    garbage.garbageWords = 200;
    Reply g = Reply::data(SampleStream(plan(), 0), 300, garbage);
    const auto gp = drain(g);
    // The noise comes before the start word, so the first packet does not begin with it.
    EXPECT_NE(gp[0][0], kDataStartWord);
    EXPECT_EQ(useful(gp, kDataStartWord), expected);

    Faults stall;
    stall.emptyReads = 3;
    Reply s = Reply::data(SampleStream(plan(), 0), 300, stall);
    std::vector<std::uint32_t> p(kPacketWords);
    // The three stalled reads return false before any packet, and after them the whole reply still
    // arrives.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(s.nextPacket(p.data()));
    }
    EXPECT_EQ(useful(drain(s), kDataStartWord), expected);

    Faults cut;
    cut.cutAfterWords = 201; // the start word and 200 samples
    Reply c = Reply::data(SampleStream(plan(), 0), 300, cut);
    EXPECT_EQ(useful(drain(c), kDataStartWord),
              std::vector<std::uint32_t>(expected.begin(), expected.begin() + 200));
    // Once the cut reply is drained it yields no more packets.
    EXPECT_FALSE(c.nextPacket(p.data()));
}
