#pragma once
// Reply scripts for the reader tests, and a plain reference reader that
// follows the reply rules word by word.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace nxtest {

constexpr std::uint32_t kStatusStart = 0x2B1A037F;
constexpr std::uint32_t kDataStart = 0x2B1A027F;
constexpr std::uint32_t kEndWord = 0x4D3C037F;

using Packet = std::vector<std::uint8_t>;

inline Packet packetOf(const std::vector<std::uint32_t>& words)
{
    Packet p(words.size() * 4);
    if (!words.empty()) {
        std::memcpy(p.data(), words.data(), p.size());
    }
    return p;
}

struct ReferenceResult {
    bool ok = false;
    std::vector<std::uint32_t> stored;
    std::size_t packetsRead = 0;
};

// Reads packets in order (running out counts as an empty read): words
// before the start word are dropped, the end word ends its packet, five
// empty reads in a row end the reply.
inline ReferenceResult referenceRead(const std::vector<Packet>& packets, std::uint32_t start,
                                     std::uint32_t count, bool keepStart)
{
    ReferenceResult r;
    bool started = false;
    int misses = 0;
    while (r.stored.size() < count && misses < 5) {
        static const Packet kNoPacket;
        const Packet& p = r.packetsRead < packets.size() ? packets[r.packetsRead] : kNoPacket;
        ++r.packetsRead;
        if (p.empty()) {
            ++misses;
            continue;
        }
        misses = 0;
        for (std::size_t i = 0; i + 4 <= p.size(); i += 4) {
            std::uint32_t w;
            std::memcpy(&w, p.data() + i, 4);
            if (w == start) {
                started = true;
                if (keepStart) {
                    r.stored.push_back(w);
                }
            } else if (w == kEndWord) {
                break;
            } else if (started) {
                r.stored.push_back(w);
            }
            if (r.stored.size() == count) {
                break;
            }
        }
    }
    r.ok = r.stored.size() == count && misses < 5;
    return r;
}

// A random reply: packets of random length (some empty, some not a whole
// number of words) whose words are mostly data with start and end words
// mixed in.
inline std::vector<Packet> randomReply(std::mt19937& rng, std::uint32_t start)
{
    std::vector<Packet> packets;
    const int n = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int k = 0; k < n; ++k) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind == 0) {
            const int empties = std::uniform_int_distribution<int>(1, 6)(rng);
            for (int e = 0; e < empties; ++e) {
                packets.emplace_back();
            }
            continue;
        }
        const int words = kind == 1 ? std::uniform_int_distribution<int>(0, 127)(rng) : 128;
        std::vector<std::uint32_t> w(words);
        for (auto& v : w) {
            const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
            v = pick < 2 ? start : pick < 4 ? kEndWord : pick < 5 ? kStatusStart ^ kDataStart ^ start
                                                              : static_cast<std::uint32_t>(rng());
        }
        Packet p = packetOf(w);
        if (kind == 2) {
            p.resize(p.size() - std::uniform_int_distribution<std::size_t>(1, 3)(rng));
        }
        packets.push_back(std::move(p));
    }
    return packets;
}

} // namespace nxtest
