/*
 * Checks the coalescing rules of the two command queues and the single-slot handover of captures.
 * A CommandQueue keyed by opcode keeps one command per opcode; pushing an opcode that is already
 * queued moves it to the tail with the newest parameter. A queue keyed by opcode and parameter
 * merges only commands that share both. pop yields opcode 0 when the queue is empty, and drain
 * stops on that. HandOverSlot holds at most one capture: a second handOver drops the first, and
 * tryTakeOver moves the held capture out and leaves the slot empty.
 */
#include "nx/acquisition/CommandQueue.h"
#include "nx/acquisition/HandOverSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using nx::CommandQueue;

namespace {
std::vector<EngineCommand> drain(CommandQueue& q)
{
    std::vector<EngineCommand> out;
    // Opcode 0 is the queue's empty marker, so the loop ends when the queue has no more commands.
    for (EngineCommand c = q.pop(); c.opcode != 0; c = q.pop())
        out.push_back(c);
    return out;
}
} // namespace

TEST(CommandQueue, DeviceQueueKeepsOneCommandPerOpcodeNewestAtTheTail)
{
    CommandQueue q(CommandQueue::Key::Opcode);
    q.push(EngineCommand::make(1, 5));
    q.push(EngineCommand::make(2, 3));
    // Pushing 1, 2 and then 1 again leaves [2, 1]: opcode 1 moves behind 2 and keeps parameter 7
    // from the later push.
    q.push(EngineCommand::make(1, 7));
    const auto got = drain(q);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].opcode, 2);
    EXPECT_EQ(got[1].opcode, 1);
    EXPECT_EQ(got[1].parameter, 7u);
    EXPECT_EQ(q.pop().opcode, 0); // empty yields opcode 0
}

TEST(CommandQueue, DisplayQueueKeysOnOpcodeAndParameter)
{
    CommandQueue q(CommandQueue::Key::OpcodeAndParameter);
    q.push(EngineCommand::make(15));
    q.push(EngineCommand::make(15));
    q.push(EngineCommand::withPosition(18, 10));
    q.push(EngineCommand::withPosition(18, 20)); // position is not part of the key
    q.push(EngineCommand::make(18, 1));           // another parameter: kept apart
    const auto got = drain(q);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].opcode, 15);
    // The two SetPosition-style pushes of opcode 18 with parameter 0 merged into one entry, and
    // that entry carries the later position, 20.
    EXPECT_EQ(got[1].position, 20u);
    EXPECT_EQ(got[2].parameter, 1u);
}

TEST(HandOverSlot, NewestCaptureWinsAndTheDroppedOneIsReleased)
{
    nx::HandOverSlot slot;
    CaptureRecord into;
    EXPECT_EQ(slot.tryTakeOver(into), nx::HandOverSlot::TakeResult::Nothing);

    auto first = std::shared_ptr<const std::uint32_t[]>(new std::uint32_t[4]{1, 2, 3, 4});
    auto second = std::shared_ptr<const std::uint32_t[]>(new std::uint32_t[4]{5, 6, 7, 8});
    std::weak_ptr<const std::uint32_t[]> firstWatch = first;
    const std::uint32_t* secondWords = second.get();
    // The records are built positionally; the fourth field is the rate index (9 in the second
    // record, read back below).
    slot.handOver({1, std::move(first), 4, 3, 2});
    slot.handOver({1, std::move(second), 4, 9, 1});
    // The slot held the only other reference to the first array, so the second handOver released
    // that array and its weak_ptr expired.
    EXPECT_TRUE(firstWatch.expired());

    ASSERT_EQ(slot.tryTakeOver(into), nx::HandOverSlot::TakeResult::Taken);
    EXPECT_EQ(into.samples.get(), secondWords);
    EXPECT_EQ(into.rateIndex, 9);
    // A use count of 1 shows the slot kept no reference after the take.
    EXPECT_EQ(into.samples.use_count(), 1);
    EXPECT_FALSE(slot.holdsCapture());
    EXPECT_FALSE(slot.captureReady());
    EXPECT_EQ(slot.tryTakeOver(into), nx::HandOverSlot::TakeResult::Nothing);
}

TEST(HandOverSlot, ReadyFlagAloneTakesNothing)
{
    nx::HandOverSlot slot;
    // A ready flag with no capture behind it yields Nothing and leaves the flag set.
    slot.markReady();
    CaptureRecord into;
    EXPECT_EQ(slot.tryTakeOver(into), nx::HandOverSlot::TakeResult::Nothing);
    EXPECT_TRUE(slot.captureReady());
}
