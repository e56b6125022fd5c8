#include "nx/compare/CaptureCompare.h"

#include <algorithm>
#include <array>
#include <bit>

namespace nx::compare {
namespace {

// Words per block: the XOR of a block is tested in one vectorised pass, and
// only a block that holds a difference is walked word by word (from the
// first-level cache, where the first pass left it).
constexpr std::uint64_t kBlock = 128;

class Runs {
public:
    Runs(const Settings& settings, std::uint64_t first, std::uint64_t end)
        : settings_(settings), first_(first), end_(end)
    {
    }

    // The channels of `starts` begin a differing stretch at sample s; `changedA`
    // holds the channels whose level in A changed at s (known when s is not
    // the first compared sample).
    void open(std::uint32_t starts, std::uint64_t s, std::uint32_t changedA)
    {
        const bool known = s != first_;
        for (std::uint32_t m = starts; m != 0; m &= m - 1) {
            const int c = std::countr_zero(m);
            start_[static_cast<std::size_t>(c)] = s;
        }
        if (known) {
            startKnown_ |= starts;
            startByA_ = (startByA_ & ~starts) | (changedA & starts);
        } else {
            startKnown_ &= ~starts;
        }
    }

    // The channels of `ends` end their stretch before sample s.
    void close(std::uint32_t ends, std::uint64_t s, std::uint32_t changedA)
    {
        const bool known = s != end_;
        for (std::uint32_t m = ends; m != 0; m &= m - 1) {
            const int c = std::countr_zero(m);
            const std::uint32_t bit = 1u << c;
            const std::uint64_t x = start_[static_cast<std::size_t>(c)];
            const std::uint64_t length = s - x;
            const bool moved = !known || (startKnown_ & bit) == 0 || ((startByA_ ^ changedA) & bit) != 0;
            if (length <= settings_.tolerance && moved)
                continue;
            ChannelDifference& d = difference_[static_cast<std::size_t>(c)];
            if (d.differing == 0)
                d.firstDifference = x;
            d.differing += length;
            keep(d, {x, s});
        }
    }

    void finish(Result& result)
    {
        for (int c = 0; c < 32; ++c) {
            ChannelDifference& d = difference_[static_cast<std::size_t>(c)];
            if (d.differing == 0)
                continue;
            d.channel = c;
            result.channels.push_back(std::move(d));
        }
    }

private:
    void keep(ChannelDifference& d, Stretch stretch)
    {
        if (!settings_.joinBeyondLimit) {
            if (d.stretches.size() < settings_.stretchLimit)
                d.stretches.push_back(stretch);
            return;
        }
        if (settings_.stretchLimit == 0)
            return;
        if (!d.stretches.empty() && stretch.first - d.stretches.back().end < d.joinedGaps) {
            d.stretches.back().end = stretch.end;
            return;
        }
        d.stretches.push_back(stretch);
        if (d.stretches.size() <= settings_.stretchLimit)
            return;
        // Over the limit: fill ever longer gaps until half of it is left, so
        // the next join is half a limit of stretches away.
        const std::size_t target = std::max<std::size_t>(settings_.stretchLimit / 2, 1);
        std::vector<Stretch>& v = d.stretches;
        while (v.size() > target) {
            d.joinedGaps *= 2;
            std::size_t out = 0;
            for (std::size_t i = 1; i < v.size(); ++i) {
                if (v[i].first - v[out].end < d.joinedGaps)
                    v[out].end = v[i].end;
                else
                    v[++out] = v[i];
            }
            v.resize(out + 1);
        }
    }

    const Settings& settings_;
    std::uint64_t first_;
    std::uint64_t end_;
    std::array<std::uint64_t, 32> start_{};
    std::uint32_t startKnown_ = 0;
    std::uint32_t startByA_ = 0;
    std::array<ChannelDifference, 32> difference_{};
};

std::uint32_t blockDifference(const std::uint32_t* a, const std::uint32_t* b, std::uint64_t n)
{
    std::uint32_t acc = 0;
    for (std::uint64_t i = 0; i < n; ++i)
        acc |= a[i] ^ b[i];
    return acc;
}

} // namespace

std::int64_t shiftFor(const Samples& a, const Samples& b, const Alignment& alignment)
{
    switch (alignment.mode) {
    case Align::Trigger:
        return static_cast<std::int64_t>(b.triggerSample) - static_cast<std::int64_t>(a.triggerSample);
    case Align::Start:
        return 0;
    case Align::Offset:
        return alignment.offset;
    }
    return 0;
}

Result compareCaptures(const Samples& a, const Samples& b, const Settings& settings)
{
    Result result;
    result.shift = shiftFor(a, b, settings.alignment);
    const std::int64_t shift = result.shift;
    const auto na = static_cast<std::int64_t>(a.words ? a.count : 0);
    const auto nb = static_cast<std::int64_t>(b.words ? b.count : 0);
    const std::int64_t first = std::max<std::int64_t>(0, -shift);
    const std::int64_t end = std::min(na, nb - shift);
    if (end <= first || settings.channels == 0) {
        result.first = result.end = static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0));
        return result;
    }
    result.first = static_cast<std::uint64_t>(first);
    result.end = static_cast<std::uint64_t>(end);

    const std::uint32_t mask = settings.channels;
    // pa[i] and pb[i] are the words of A's sample first + i and of B's
    // sample first + i + shift.
    const std::uint32_t* pa = a.words + first;
    const std::uint32_t* pb = b.words + (first + shift);
    const std::uint64_t n = result.end - result.first;
    Runs runs(settings, result.first, result.end);
    std::uint32_t open = 0; // channels inside a differing stretch
    for (std::uint64_t block = 0; block < n; block += kBlock) {
        const std::uint64_t stop = std::min(block + kBlock, n);
        if ((blockDifference(pa + block, pb + block, stop - block) & mask) == 0) {
            if (open != 0)
                runs.close(open, result.first + block, (pa[block] ^ pa[block - 1]) & open);
            open = 0;
            continue;
        }
        for (std::uint64_t i = block; i < stop; ++i) {
            const std::uint32_t x = (pa[i] ^ pb[i]) & mask;
            const std::uint32_t changed = x ^ open;
            if (changed == 0)
                continue;
            const std::uint32_t changedA = i != 0 ? pa[i] ^ pa[i - 1] : 0;
            if (const std::uint32_t ends = changed & open)
                runs.close(ends, result.first + i, changedA);
            if (const std::uint32_t starts = changed & x)
                runs.open(starts, result.first + i, changedA);
            open = x;
        }
    }
    if (open != 0)
        runs.close(open, result.end, 0);
    runs.finish(result);
    return result;
}

} // namespace nx::compare
