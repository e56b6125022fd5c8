/*
 * Holds engine commands in a queue that keeps one entry per key. A newer command replaces the
 * older one and moves to the tail. Each public call holds the queue's lock.
 */
#include "nx/acquisition/CommandQueue.h"

namespace nx {

// With Key::Opcode, SetRate 3, SetDepth 1, SetRate 5 leaves [SetDepth 1, SetRate 5]. With
// OpcodeAndParameter, two commands match only if the parameter matches too. One erase is enough
// because at most one entry per key ever exists.
void CommandQueue::pushLocked(const EngineCommand& command)
{
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        const bool same = it->opcode == command.opcode &&
                          (key_ == Key::Opcode || it->parameter == command.parameter);
        if (same) {
            items_.erase(it);
            break;
        }
    }
    items_.push_back(command);
}

void CommandQueue::push(const EngineCommand& command)
{
    LockHold hold(lock_);
    pushLocked(command);
}

void CommandQueue::push(const EngineCommand& command, const std::function<void()>& alsoUnderLock)
{
    LockHold hold(lock_);
    alsoUnderLock();
    pushLocked(command);
}

// An empty queue yields a default EngineCommand, which callers take as the end.
EngineCommand CommandQueue::pop()
{
    LockHold hold(lock_);
    if (items_.empty())
        return EngineCommand{};
    EngineCommand head = items_.front();
    items_.pop_front();
    return head;
}

void CommandQueue::withLock(const std::function<void()>& f)
{
    LockHold hold(lock_);
    f();
}

std::size_t CommandQueue::size()
{
    LockHold hold(lock_);
    return items_.size();
}

} // namespace nx
