#pragma once
// A first-in first-out list of engine commands with its own lock. A new
// command replaces the first pending one with the same key (the opcode, plus
// the parameter for display commands), and goes to the tail.
#include "nx/acquisition/BinaryLock.h"
#include "nx/acquisition/EngineCommand.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace nx {

class CommandQueue {
public:
    enum class Key { Opcode, OpcodeAndParameter };
    explicit CommandQueue(Key key) : key_(key) {}

    void push(const EngineCommand& command);
    // Like push, and runs `alsoUnderLock` while the queue's lock is held
    // (used to store data that the command will read).
    void push(const EngineCommand& command, const std::function<void()>& alsoUnderLock);
    // The head command, or one with opcode 0 when the queue is empty.
    EngineCommand pop();
    // Runs `f` while holding the queue's lock.
    void withLock(const std::function<void()>& f);
    std::size_t size();

private:
    void pushLocked(const EngineCommand& command);

    Key key_;
    BinaryLock lock_;
    std::deque<EngineCommand> items_;
};

} // namespace nx
