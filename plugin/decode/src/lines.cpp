/*
 * Runs several plane walkers over one pass of the capture, and builds those walkers for a list of
 * decoder lines. walkPlanes gathers the distinct channels of all walkers and extracts their bit
 * planes one chunk at a time. Each walker then reads its own planes through a run of pointers, in
 * the order it lists its channels, and finish follows the last chunk. decodeLines makes one walker
 * per usable I2C or UART line, and groups SPI lines that differ only in their data channel into
 * one addSpiWalks call.
 */
#include "nx/decode/lines.h"

#include "walk.h"

#include <algorithm>

namespace nx::decode {

namespace detail {

bool walkPlanes(Samples samples, std::span<PlaneWalk* const> walks, DecodeControl control)
{
    const auto count = static_cast<std::uint32_t>(samples.size());
    // Every channel once; each walk gets pointers to its own channels' planes.
    std::vector<int> channels;
    std::vector<std::size_t> slots;
    for (const PlaneWalk* walk : walks) {
        for (const int c : walk->channels()) {
            const auto at = std::find(channels.begin(), channels.end(), c);
            // The slot is the channel's index in `channels`, and a new channel gets the current
            // size before it is appended. Walkers on {3,5} and {5,7} give channels 3,5,7 and slots
            // 0,1,1,2.
            slots.push_back(static_cast<std::size_t>(at - channels.begin()));
            if (at == channels.end()) {
                channels.push_back(c);
            }
        }
    }
    // One plane of kPlaneWords per distinct channel, reused for every chunk.
    std::vector<std::uint64_t> storage(channels.size() * kPlaneWords);
    auto* planes = reinterpret_cast<std::uint64_t(*)[kPlaneWords]>(storage.data());
    std::vector<const std::uint64_t*> views;
    for (const std::size_t slot : slots) {
        // Pointers in walker order, so each walker's run lies next to the next one's.
        views.push_back(planes[slot]);
    }
    CancelCheck cancel(control.cancel);
    for (std::uint32_t base = 0; base < count; base += kPlaneChunk) {
        // CancelCheck reads the flag only every 2^20 samples, i.e. every 16 chunks. On cancel no
        // finish is called.
        if (cancel.stop(base)) {
            return false;
        }
        // Only the last chunk can be shorter than kPlaneChunk.
        const std::uint32_t len = std::min(count - base, kPlaneChunk);
        extractPlanes(samples.data() + base, len, channels.data(), static_cast<int>(channels.size()), planes);
        // Rounded up; extractPlanes pads a partial last word, so it shows no false edge.
        const std::uint32_t words = (len + 63) / 64;
        const std::uint64_t* const* view = views.data();
        for (PlaneWalk* walk : walks) {
            walk->chunk(base, words, view);
            // The step matches the number of slots this walker pushed above.
            view += walk->channels().size();
        }
    }
    for (PlaneWalk* walk : walks) {
        walk->finish(count);
    }
    return true;
}

} // namespace detail

std::vector<Frames> decodeLines(Samples samples, std::span<const LineSettings> lines, DecodeControl control)
{
    // One list per line, so an unusable line stays empty at its index.
    std::vector<Frames> out(lines.size());
    if (samples.empty()) {
        return out;
    }
    const auto count = static_cast<std::uint32_t>(samples.size());
    std::vector<std::unique_ptr<detail::PlaneWalk>> walks;
    // Marks SPI lines already placed in a group, so each joins only one walk.
    std::vector<char> taken(lines.size(), 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (const auto* s = std::get_if<I2cSettings>(&lines[l])) {
            if (usable(*s)) {
                out[l].reserve(detail::frameReserve(count));
                walks.push_back(detail::i2cWalk(*s, out[l]));
            }
        } else if (const auto* s = std::get_if<UartSettings>(&lines[l])) {
            if (usable(*s)) {
                out[l].reserve(detail::frameReserve(count));
                walks.push_back(detail::uartWalk(*s, count, out[l]));
            }
        } else if (!taken[l]) {
            // This line and every later one of the same bus, in one walk.
            const SpiSettings& bus = std::get<SpiSettings>(lines[l]);
            std::vector<int> data;
            std::vector<Frames*> outs;
            for (std::size_t m = l; m < lines.size(); ++m) {
                const auto* other = std::get_if<SpiSettings>(&lines[m]);
                if (other == nullptr || taken[m]) {
                    continue;
                }
                // With the data channel set equal, the comparison asks whether the two lines share
                // clock, chip select, mode and the rest.
                SpiSettings same = *other;
                same.data = bus.data;
                if (same == bus) {
                    taken[m] = 1;
                    data.push_back(other->data);
                    outs.push_back(&out[m]);
                }
            }
            detail::addSpiWalks(bus, data, outs.data(), count, walks);
        }
    }
    std::vector<detail::PlaneWalk*> ptrs;
    for (const auto& w : walks) {
        ptrs.push_back(w.get());
    }
    // Any cancel result is ignored, so the lists hold whatever frames were found before the stop.
    detail::walkPlanes(samples, ptrs, control);
    return out;
}

} // namespace nx::decode
