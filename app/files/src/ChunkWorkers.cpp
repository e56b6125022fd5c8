/*
 * Runs a fixed pool of threads that take posted slot numbers from one queue under one mutex. done_
 * holds each slot's state: post clears it, the worker sets it after the work, and wait blocks on
 * finished_ until it is set.
 */
#include "ChunkWorkers.h"

#include <algorithm>
#include <system_error>

namespace nx::files {

ChunkWorkers::ChunkWorkers(Work work, std::size_t maxWorkers) : work_(std::move(work))
{
    // e.g. 8 cores and maxWorkers 4 give 4 threads and 9 slots; hardware_concurrency may report 0,
    // hence the floor of 1.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(maxWorkers, 1));
    // Every slot starts done, so wait() on a slot never posted returns at once.
    done_.assign(2 * wanted + 1, 1);
    try {
        for (std::size_t i = 0; i < wanted; ++i)
            threads_.emplace_back([this, i] { run(i); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
    }
    workerCount_ = std::max<std::size_t>(threads_.size(), 1);
}

ChunkWorkers::~ChunkWorkers()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    posted_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void ChunkWorkers::post(std::size_t slot)
{
    if (threads_.empty()) {
        work_(slot, 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        done_[slot] = 0;
        queue_.push_back(slot);
    }
    posted_.notify_one();
}

void ChunkWorkers::wait(std::size_t slot)
{
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_[slot] != 0; });
}

void ChunkWorkers::run(std::size_t worker)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, nothing left that was asked for
        const std::size_t slot = queue_.front();
        queue_.pop_front();
        // The lock is dropped while the work runs, so other workers and post() go on meanwhile.
        lock.unlock();
        work_(slot, worker);
        lock.lock();
        done_[slot] = 1;
        // notify_all, as callers may be waiting on different slots.
        finished_.notify_all();
    }
}

} // namespace nx::files
