#pragma once
// The document's locks: a binary semaphore that starts free. A holder
// releases it from the same thread; no thread holds two at once.
#include <semaphore>

namespace nx {

class BinaryLock {
public:
    void acquire() { sem_.acquire(); }
    bool tryAcquire() { return sem_.try_acquire(); }
    void release() { sem_.release(); }

private:
    std::binary_semaphore sem_{1};
};

// Holds a BinaryLock for a scope (waiting as long as needed).
class LockHold {
public:
    explicit LockHold(BinaryLock& lock) : lock_(lock) { lock_.acquire(); }
    ~LockHold() { lock_.release(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    BinaryLock& lock_;
};

} // namespace nx
