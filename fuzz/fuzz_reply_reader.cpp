// Fuzz target: the device library's reply reader, fed what an instrument
// might send on the bulk-read pipe.
//
// Input: bytes 0-1 the word count asked for (0..4096, little endian), byte 2
// bit 0 the reply kind (0 sample data, 1 status block), then packets, each a
// 2-byte length (0..512, taken modulo 513) and that many bytes. When the
// packets run out, every further read fails. Every result is checked
// against a plain word-by-word reading of the same packets.
#include "nx/driver.h"

#include <QZNXHard.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kStatusStart = 0x2B1A037F;
constexpr std::uint32_t kDataStart = 0x2B1A027F;
constexpr std::uint32_t kEndOfWords = 0x4D3C037F;

using Packets = std::vector<std::vector<std::uint8_t>>;

class FuzzBackend final : public nx::driver::Backend {
public:
    explicit FuzzBackend(const Packets& packets) : packets_(packets) {}

    class Handle final : public nx::driver::Device {
    public:
        explicit Handle(FuzzBackend& b) : b_(b) {}
        bool control(std::uint32_t code, const void*, std::size_t, void* out, std::size_t outSize,
                     std::uint32_t* returned) override
        {
            *returned = 0;
            if (code != nx::driver::kBulkRead) {
                *returned = static_cast<std::uint32_t>(outSize);
                return true;
            }
            if (b_.next_ >= b_.packets_.size())
                return false;
            const auto& p = b_.packets_[b_.next_++];
            const std::size_t n = std::min(p.size(), outSize);
            if (n > 0)
                std::memcpy(out, p.data(), n);
            *returned = static_cast<std::uint32_t>(n);
            return true;
        }

    private:
        FuzzBackend& b_;
    };

    std::unique_ptr<nx::driver::Device> open(std::string_view) override { return std::make_unique<Handle>(*this); }
    void pause(std::chrono::milliseconds) override {}
    std::size_t used() const { return next_; }

private:
    const Packets& packets_;
    std::size_t next_ = 0;
};

struct Reference {
    bool ok = false;
    std::size_t stored = 0;
    std::size_t used = 0;
};

// The reading rules, one word at a time.
Reference referenceRead(const Packets& packets, std::uint32_t start, std::uint32_t* dest, std::size_t count,
                        bool keepStart)
{
    Reference r;
    bool started = false;
    int misses = 0;
    while (r.stored < count && misses < 5) {
        if (r.used >= packets.size()) {
            ++misses;
            continue;
        }
        const auto& p = packets[r.used++];
        const std::size_t bytes = std::min<std::size_t>(p.size(), 512);
        if (bytes == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        for (std::size_t i = 0; i + 4 <= bytes && r.stored < count; i += 4) {
            const std::uint32_t w = p[i] | p[i + 1] << 8 | p[i + 2] << 16 | std::uint32_t(p[i + 3]) << 24;
            if (w == start) {
                started = true;
                if (keepStart)
                    dest[r.stored++] = w;
            } else if (w == kEndOfWords) {
                break;
            } else if (started) {
                dest[r.stored++] = w;
            }
        }
    }
    r.ok = r.stored == count && misses < 5;
    return r;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint32_t count = (data[0] | data[1] << 8) % 4097;
    const bool status = (data[2] & 1) != 0;
    Packets packets;
    for (std::size_t at = 3; at + 2 <= size && packets.size() < 4096;) {
        const std::size_t n = std::min<std::size_t>((data[at] | data[at + 1] << 8) % 513, size - at - 2);
        packets.emplace_back(data + at + 2, data + at + 2 + n);
        at += 2 + n;
    }

    auto owned = std::make_unique<FuzzBackend>(packets);
    FuzzBackend* backend = owned.get();
    nx::driver::setBackend(std::move(owned));

    if (status) {
        std::uint32_t expected[256];
        std::fill(std::begin(expected), std::end(expected), 0);
        const Reference ref = referenceRead(packets, kStatusStart, expected, 256, true);
        std::uint32_t levels = 0xA5A5A5A5;
        const int32_t got = ReadLogicData(0, &levels);
        check(got == (ref.ok ? 1 : 0));
        check(levels == (ref.ok ? expected[1] : 0xA5A5A5A5));
        check(backend->used() == ref.used);
    } else {
        // Exactly `count` words: any write past the end is caught.
        std::unique_ptr<std::uint32_t[]> dest(new std::uint32_t[count + 1]);
        std::vector<std::uint32_t> expected(count + 1, 0xA5A5A5A5);
        std::fill(dest.get(), dest.get() + count + 1, 0xA5A5A5A5);
        const Reference ref = referenceRead(packets, kDataStart, expected.data(), count, false);
        std::uint32_t progress = 0;
        const int32_t got = ReadSrcDataPrivate(0, dest.get(), count, 50, &progress);
        check(got == (ref.ok ? 1 : 0));
        check(std::equal(expected.begin(), expected.end(), dest.get()));
        check(progress == ref.stored || (ref.stored == 0 && progress == 0));
        check(backend->used() == ref.used);
    }
    nx::driver::setBackend(nullptr);
    return 0;
}
