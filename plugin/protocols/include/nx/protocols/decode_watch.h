#pragma once
// What a user interface needs of decodes that may take long (a user's
// script over millions of frames): how far the one in flight got, a way
// for the user to stop it, and word that a decoder's code changed (a script
// read again), so that frames found before are stale.
#include <cstdint>
#include <string>

namespace nx::protocols {

// Held by a long decode while it runs, on its thread. It notes the stop
// requests made so far: stopRequested() is true once the user asks for a
// stop after it began.
class LongDecode {
public:
    explicit LongDecode(std::string name);
    ~LongDecode();
    LongDecode(const LongDecode&) = delete;
    LongDecode& operator=(const LongDecode&) = delete;

    // `done` of `total` steps; cheap enough to call every few thousand steps.
    void progress(std::uint64_t done, std::uint64_t total);
    bool stopRequested() const;

private:
    std::uint32_t stops_;
};

struct LongDecodeState {
    int running = 0;     // long decodes in flight
    int permille = 0;    // how far the latest one to report got
    std::string name;    // its decoder's name
};
LongDecodeState longDecodeState();

// The user's Cancel: every long decode in flight stops at its next look.
void stopLongDecodes();

// Told on the thread that reports progress (a worker may repaint on it);
// set while a scope of its own runs. `changed` must only post.
class ProgressListener {
public:
    explicit ProgressListener(void (*changed)(void*), void* context);
    ~ProgressListener();
    ProgressListener(const ProgressListener&) = delete;
    ProgressListener& operator=(const ProgressListener&) = delete;

private:
    friend class LongDecode;
    void (*changed_)(void*);
    void* context_;
    ProgressListener* outer_;
};

// Raised each time a decoder's code changes (a script read again): decodes
// that keep frames compare it with the one they decoded under.
std::uint64_t decodersRevision();
void decodersChanged();

} // namespace nx::protocols
