#pragma once
// Worker threads for the chunks of a capture file: the caller's thread fills
// numbered slots from the file (or writes them to it) in order while the
// workers pack or unpack the slots handed to them, one core each.
//
//   post(slot)  the slot is ready for `work`; a worker takes it
//   wait(slot)  blocks until `work` has finished on the slot
//
// A slot is the caller's again once wait() returned, so the caller keeps at
// most slots() chunks in flight. The destructor lets running work finish,
// drops work not yet started and joins the threads. When no thread can be
// started the work runs in post() on the caller's thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nx::files {

class ChunkWorkers {
public:
    // `work(slot, worker)`: worker is 0..workers()-1, for per-thread buffers.
    using Work = std::function<void(std::size_t slot, std::size_t worker)>;

    // Workers for the cores there are (at most `maxWorkers`); slots() is twice
    // that and one more, so each worker has a slot ready while the caller
    // reads or writes another.
    ChunkWorkers(Work work, std::size_t maxWorkers = 4);
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    std::size_t workers() const { return workerCount_; }
    std::size_t slots() const { return done_.size(); }

    void post(std::size_t slot);
    void wait(std::size_t slot);

private:
    void run(std::size_t worker);

    Work work_;
    std::size_t workerCount_ = 1;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<std::size_t> queue_;
    std::vector<char> done_; // per slot: 1 when no work is pending on it
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace nx::files
