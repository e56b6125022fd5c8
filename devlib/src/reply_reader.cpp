#include "reply_reader.h"

#include "transport.h"

#include "nx/packet_reads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace nx::devlib {

namespace {

constexpr std::uint32_t kReadPipe = 1;
constexpr std::size_t kPacketWords = nx::driver::kPacketBytes / 4;
constexpr int kMaxMisses = 5;
// The most packets one many-packet request asks for (1 MiB).
constexpr std::uint32_t kMaxRunPackets = 2048;

using Quad = std::uint32_t __attribute__((vector_size(16)));

// Position of the first word in [from, to) equal to `a` or `b`, or `to`.
// Thirty-two words at a time with one test at the end, in vector registers,
// then word by word from the block holding the first hit.
std::size_t findMarker(const std::uint32_t* w, std::size_t from, std::size_t to, std::uint32_t a,
                       std::uint32_t b)
{
    std::size_t j = from;
    const Quad qa = {a, a, a, a};
    const Quad qb = {b, b, b, b};
    for (; j + 32 <= to; j += 32) {
        Quad hit = {0, 0, 0, 0};
        for (std::size_t k = 0; k < 32; k += 4) {
            Quad q;
            std::memcpy(&q, w + j + k, sizeof q);
            hit |= (q == qa) | (q == qb);
        }
        if ((hit[0] | hit[1] | hit[2] | hit[3]) != 0) {
            break;
        }
    }
    while (j < to && w[j] != a && w[j] != b) {
        ++j;
    }
    return j;
}

// Walks one packet's words. Before the start word everything is dropped;
// the end-of-words word ends the packet; after the start word every other
// word is stored until `count` words are stored. Runs between markers go to
// the destination in one copy.
struct PacketWalker {
    const ReplyRead& read;
    std::uint32_t stored = 0;
    bool started = false;

    void walk(const std::uint32_t* w, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n && stored < read.count) {
            if (!started) {
                const std::size_t j = findMarker(w, i, n, read.startWord, kEndOfWordsWord);
                if (j == n || w[j] == kEndOfWordsWord) {
                    return;
                }
                started = true;
                storeStart();
                i = j + 1;
                continue;
            }
            const std::size_t to = std::min<std::size_t>(n, i + (read.count - stored));
            const std::size_t j = findMarker(w, i, to, read.startWord, kEndOfWordsWord);
            std::memcpy(read.dest + stored, w + i, (j - i) * sizeof(std::uint32_t));
            stored += static_cast<std::uint32_t>(j - i);
            if (j == to || w[j] == kEndOfWordsWord) {
                return;
            }
            storeStart();
            i = j + 1;
        }
    }

    // A run of whole packets (the last one possibly short), walked as
    // packet by packet: once started, the packets up to the first one
    // holding a marker are stored in one copy, a cache-sized piece at a
    // time so the words are still at hand when copied.
    void walkRun(const std::uint32_t* w, std::size_t n)
    {
        constexpr std::size_t kPiece = 32 * kPacketWords;
        std::size_t at = 0;
        while (at < n && stored < read.count) {
            if (started) {
                const std::size_t to = std::min({n, at + kPiece, at + (read.count - stored)});
                const std::size_t j = findMarker(w, at, to, read.startWord, kEndOfWordsWord);
                const std::size_t whole = j == to ? to - at : (j - at) / kPacketWords * kPacketWords;
                if (whole > 0) {
                    std::memcpy(read.dest + stored, w + at, whole * sizeof(std::uint32_t));
                    stored += static_cast<std::uint32_t>(whole);
                    at += whole;
                    if (at % kPacketWords != 0) {
                        return; // the last word was stored inside a packet
                    }
                    continue;
                }
            }
            walk(w + at, std::min(kPacketWords, n - at));
            at += kPacketWords;
        }
    }

    void storeStart()
    {
        if (read.keepStart && stored < read.count) {
            read.dest[stored++] = read.startWord;
        }
    }
};

void toHostOrder(std::uint32_t* words, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t k = 0; k < n; ++k) {
            words[k] = __builtin_bswap32(words[k]);
        }
    }
}

void publish(const ReplyRead& read, std::uint32_t stored)
{
    // Published once per read, after its words are stored: another thread
    // sees the same values it could see with a store per word, without
    // paying for an atomic store a word.
    if (read.progress) {
        std::atomic_ref<std::uint32_t>(*read.progress).store(stored, std::memory_order_relaxed);
    }
}

// Whether the device serves many-packet reads: asking for none succeeds and
// reads nothing. A device that merely acknowledges any request with the
// buffer's size is not taken for one that serves it.
bool offersPacketRuns(nx::driver::Device& device)
{
    const nx::driver::PacketReadRequest probe{kReadPipe, 0};
    std::uint32_t scratch[kPacketWords];
    std::uint32_t bytes = UINT32_MAX;
    return device.control(nx::driver::kBulkReadPackets, &probe, sizeof probe, scratch,
                          sizeof scratch, &bytes)
        && bytes == 0;
}

} // namespace

bool readReply(std::uint16_t index, const ReplyRead& read)
{
    auto device = openInstrument(index);
    if (!device) {
        return false;
    }
    PacketWalker walker{read};
    int misses = 0;
    alignas(64) std::uint32_t packet[kPacketWords];
    // Each packet stores at most kPacketWords words, so a run of
    // remaining ÷ kPacketWords packets never reads past the reply.
    const bool runs = read.manyPackets && read.count >= 2 * kPacketWords
        && offersPacketRuns(*device);
    std::unique_ptr<std::uint32_t[]> run;
    while (walker.stored < read.count && misses < kMaxMisses) {
        const std::uint32_t runPackets = runs
            ? std::min<std::uint32_t>((read.count - walker.stored) / kPacketWords, kMaxRunPackets)
            : 0;
        if (runPackets >= 2) {
            if (!run) {
                // The first run is the longest.
                run.reset(new std::uint32_t[std::size_t{runPackets} * kPacketWords]);
            }
            const nx::driver::PacketReadRequest request{kReadPipe, runPackets};
            const std::size_t want = std::size_t{runPackets} * nx::driver::kPacketBytes;
            std::uint32_t bytes = 0;
            const bool whole = device->control(nx::driver::kBulkReadPackets, &request,
                                               sizeof request, run.get(), want, &bytes);
            bytes = std::min<std::uint32_t>(bytes, static_cast<std::uint32_t>(want));
            if (bytes == 0) {
                ++misses;
                continue;
            }
            misses = 0;
            const std::size_t words = bytes / sizeof(std::uint32_t);
            toHostOrder(run.get(), words);
            const std::uint32_t before = walker.stored;
            walker.walkRun(run.get(), words);
            if (walker.stored != before) {
                publish(read, walker.stored);
            }
            if (!whole || bytes != want) {
                return false;
            }
            continue;
        }
        std::uint32_t bytes = 0;
        if (!device->control(nx::driver::kBulkRead, &kReadPipe, sizeof kReadPipe, packet,
                             sizeof packet, &bytes)) {
            bytes = 0;
        }
        bytes = std::min<std::uint32_t>(bytes, sizeof packet);
        if (bytes == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        const std::size_t words = bytes / sizeof(std::uint32_t);
        toHostOrder(packet, words);
        const std::uint32_t before = walker.stored;
        walker.walk(packet, words);
        if (walker.stored != before) {
            publish(read, walker.stored);
        }
    }
    return walker.stored == read.count && misses < kMaxMisses;
}

} // namespace nx::devlib
