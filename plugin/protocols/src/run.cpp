#include "nx/protocols/run.h"

#include "../../decode/src/scan.h"
#include "bits.h"

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nx::protocols {
namespace {

// Samples the filter looks at a time for a short pulse; with their
// look-ahead, the block's edge words stay in the first-level cache.
constexpr std::uint32_t kScanBlock = 1024;
// Widest look-ahead (minSamples - 1) the block scan takes; wider filters
// walk the capture edge by edge.
constexpr std::uint32_t kMaxScanWindow = 1024;

// Tells whether a short pulse may start in a block: whether a channel of the
// mask changes at some k of the block and again at most `window` samples
// later. A block without such a pair has no short pulse starting in it.
//
// The mask's channels are first folded into 8 or 16 bits a sample when no
// two of them land on one bit (a channel c goes to bit c mod 8 or 16, or
// all move down together when they lie within 8 neighbouring bits), so a
// 16-byte vector covers 16 or 8 samples instead of 4.
class ShortPulseScan {
public:
    ShortPulseScan(std::uint32_t mask, std::uint32_t window)
        : mask_(mask), window_(window), length_((kScanBlock + window + 15) / 16 * 16)
    {
        width_ = foldsInto(mask, 8) ? 1 : foldsInto(mask, 16) ? 2 : 4;
        for (std::uint32_t q = 0; q < 32 && shift_ == 32; ++q)
            if ((mask >> q) <= 0xFFu && ((mask >> q) << q) == mask)
                shift_ = q;
        while (span_ * 2 <= window_)
            span_ *= 2;
        levels_.assign((length_ + 1) * width_ + 16, 0);
        edges_.assign(length_ * width_ + 16, 0);
        spans_.assign((length_ + span_) * width_ + 16, 0);
    }

    // Samples past a block's start the scan reads.
    std::uint32_t reach() const { return length_; }

    // For the block [from, to) of w[0, n): 1 <= from < to <= n, to - from <= kScanBlock.
    bool mayStart(const std::uint32_t* w, std::uint32_t n, std::uint32_t from, std::uint32_t to)
    {
        fold(w, n, from);
        // Byte b of a buffer belongs to sample b / width_; all that follows
        // is bitwise, so it runs on bytes whatever the width.
        const std::uint32_t z = width_;
        const std::uint32_t bytes = length_ * z;
        std::uint8_t* e = edges_.data();
        if (!orShifted(e, levels_.data() + z, levels_.data(), bytes, true))
            return false;
        const std::uint32_t count = (to - from) * z;
        if (window_ == 1)
            return pairs<1>(e, {e + z}, count);
        // spans_ at k = the edges at k .. k + p - 1, by doubling up to p =
        // span_ (a small window) or span_ / 2; the window after k is the
        // union of the spans from k + 1 on and of those ending at k + window.
        std::uint8_t* s = spans_.data();
        const std::uint32_t p = span_ < 4 ? span_ : span_ / 2;
        orShifted(s, e, e + z, bytes, false);
        for (std::uint32_t step = 2; step < p; step *= 2)
            orShifted(s, s, s + step * z, bytes, false);
        const std::uint32_t back = 1 + window_ - p;
        if (p == span_)
            return pairs<2>(e, {s + z, s + back * z}, count);
        return pairs<4>(e, {s + z, s + (1 + p) * z, s + (back - p) * z, s + back * z}, count);
    }

private:
    static bool foldsInto(std::uint32_t mask, int bits)
    {
        std::uint32_t seen = 0;
        for (int c = 0; c < 32; ++c)
            if ((mask >> c) & 1u) {
                const std::uint32_t bit = 1u << (c % bits);
                if (seen & bit)
                    return false;
                seen |= bit;
            }
        return true;
    }

    std::uint32_t foldOne(std::uint32_t x) const
    {
        x &= mask_;
        if (shift_ < 32)
            return x >> shift_;
        if (width_ <= 2)
            x = (x ^ (x >> 16)) & 0xFFFFu;
        if (width_ == 1)
            x = (x ^ (x >> 8)) & 0xFFu;
        return x;
    }

    // levels_ = the folded samples from - 1 .. from - 1 + length_; past the
    // capture's end the last sample repeats, so nothing changes there.
    void fold(const std::uint32_t* w, std::uint32_t n, std::uint32_t from)
    {
        const std::uint32_t* src = w + from - 1;
        const std::uint32_t total = length_ + 1;
        const std::uint32_t inside = n - (from - 1) < total ? n - (from - 1) : total;
        std::uint8_t* out = levels_.data();
        std::uint32_t k = 0;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi32(static_cast<int>(mask_));
        const auto load = [&](std::uint32_t at) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)), mask);
        };
        // The mask's channels are apart mod 16 (or 8), so adding the halves
        // (the bytes) of a lane merges them without carries; the signed sums
        // are the merged values sign-extended, which the saturating packs keep.
        const __m128i ones = _mm_set1_epi16(1);
        const auto half = [&](std::uint32_t at) { return _mm_madd_epi16(load(at), ones); };
        if (width_ == 4) {
            for (; k + 4 <= inside; k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), load(k));
        } else if (width_ == 2) {
            for (; k + 8 <= inside; k += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packs_epi32(half(k), half(k + 4)));
        } else if (shift_ < 32) {
            // All the channels within 8 neighbouring bits: shifting them down is the fold.
            const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift_));
            const auto low = [&](std::uint32_t at) { return _mm_srl_epi32(load(at), by); };
            for (; k + 16 <= inside; k += 16) {
                const __m128i a = _mm_packs_epi32(low(k), low(k + 4));
                const __m128i b = _mm_packs_epi32(low(k + 8), low(k + 12));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
            }
        } else {
            const __m128i bytePair = _mm_set1_epi16(0x0101);
            const auto quarter = [&](std::uint32_t at) {
                const __m128i y = _mm_packs_epi32(half(at), half(at + 4));
                return _mm_srai_epi16(_mm_mullo_epi16(y, bytePair), 8);
            };
            for (; k + 16 <= inside; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi16(quarter(k), quarter(k + 8)));
        }
#endif
        for (; k < total; ++k) {
            const std::uint32_t x = foldOne(src[k < inside ? k : inside - 1]);
            std::memcpy(out + k * width_, &x, width_); // little-endian: the low bytes
        }
    }

    // out[b] = a[b] ^ b[b] (edges) or a[b] | b[b] for the first `bytes`
    // bytes; out may be a. Returns whether any byte is nonzero.
    static bool orShifted(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::uint32_t bytes,
                          bool difference)
    {
        std::uint32_t k = 0;
        std::uint32_t seen = 0;
#if defined(__SSE2__)
        __m128i lanes = _mm_setzero_si128();
        for (; k + 16 <= bytes; k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i r = difference ? _mm_xor_si128(x, y) : _mm_or_si128(x, y);
            lanes = _mm_or_si128(lanes, r);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), r);
        }
        seen = anyByte(lanes) ? 1u : 0u;
#endif
        for (; k < bytes; ++k) {
            out[k] = difference ? a[k] ^ b[k] : a[k] | b[k];
            seen |= out[k];
        }
        return seen != 0;
    }

    // Whether e[b] & (t[0][b] | t[1][b] | ...) is set for some b < bytes.
    template <std::size_t N>
    static bool pairs(const std::uint8_t* e, const std::array<const std::uint8_t*, N>& t, std::uint32_t bytes)
    {
        std::uint32_t k = 0;
        std::uint32_t hit = 0;
#if defined(__SSE2__)
        const auto load = [](const std::uint8_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        __m128i lanes = _mm_setzero_si128();
        for (; k + 16 <= bytes; k += 16) {
            __m128i after = load(t[0] + k);
            for (std::size_t i = 1; i < N; ++i)
                after = _mm_or_si128(after, load(t[i] + k));
            lanes = _mm_or_si128(lanes, _mm_and_si128(load(e + k), after));
        }
        hit = anyByte(lanes) ? 1u : 0u;
#endif
        for (; k < bytes; ++k) {
            std::uint32_t after = 0;
            for (const std::uint8_t* at : t)
                after |= at[k];
            hit |= e[k] & after;
        }
        return hit != 0;
    }

#if defined(__SSE2__)
    static bool anyByte(__m128i v)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
    }
#endif

    std::uint32_t mask_;
    std::uint32_t window_;
    std::uint32_t length_; // samples a block looks at: the block and its look-ahead, rounded up to 16
    std::uint32_t width_ = 4; // bytes a folded sample
    std::uint32_t span_ = 1; // largest power of two <= window_
    std::uint32_t shift_ = 32; // below 32: the mask's channels all lie in the 8 bits from this one
    std::vector<std::uint8_t> levels_;
    std::vector<std::uint8_t> edges_;
    std::vector<std::uint8_t> spans_;
};

// The first sample in (from, limit) where the bit is back at `level`
// (bit set or clear as in `level`), or limit when it stays away.
std::uint32_t returnOf(const std::uint32_t* w, std::uint32_t from, std::uint32_t limit, std::uint32_t bit,
                       std::uint32_t level)
{
    for (std::uint32_t k = from + 1; k < limit; ++k)
        if ((w[k] & bit) == level)
            return k;
    return limit;
}

// Asks for large pages under a big buffer not touched yet: a copy of a deep
// capture otherwise spends longer in page faults than in copying.
void adviseHugePages(void* data, std::size_t words)
{
#if defined(__linux__)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + words * sizeof(std::uint32_t)) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#else
    (void)data;
    (void)words;
#endif
}

// Removes short pulses stretch by stretch. The capture is copied on the
// first removal, and from then on only as far as the filter has looked.
class GlitchRemover {
public:
    GlitchRemover(std::span<const std::uint32_t> samples, std::uint32_t mask, std::uint32_t minSamples,
                  std::vector<std::uint32_t>& storage)
        : samples_(samples), n_(static_cast<std::uint32_t>(samples.size())), mask_(mask), min_(minSamples),
          storage_(storage), w_(samples.data())
    {
    }

    // The samples as filtered so far (the copy once there is one).
    const std::uint32_t* data() const { return w_; }

    // Makes the copy, if there is one, hold the samples before `upTo`.
    void cover(std::uint32_t upTo)
    {
        if (copy_ != nullptr && storage_.size() < upTo)
            storage_.insert(storage_.end(), samples_.begin() + storage_.size(), samples_.begin() + upTo);
    }

    // Removes every short pulse that starts in [from, to), 1 <= from: walks
    // each change of the mask's channels from the levels at from - 1.
    void walk(std::uint32_t from, std::uint32_t to)
    {
        std::uint32_t stable = w_[from - 1] & mask_;
        std::uint32_t i = from;
        for (;;) {
            const std::uint32_t j = nx::decode::detail::findChange(w_, i, to, mask_, stable);
            if (j >= to)
                break;
            // A pulse still running at the end of the capture is not known to be short.
            const std::uint32_t limit = n_ - j > min_ ? j + min_ : n_;
            std::uint32_t changed = (w_[j] ^ stable) & mask_;
            std::uint32_t real = 0;
            while (changed != 0) {
                const std::uint32_t bit = changed & (~changed + 1);
                changed &= changed - 1;
                const std::uint32_t back = returnOf(w_, j, limit, bit, stable & bit);
                if (back == limit) {
                    real |= bit;
                    continue;
                }
                if (copy_ == nullptr)
                    startCopy(n_ - to > min_ ? to + min_ : n_);
                for (std::uint32_t k = j; k < back; ++k)
                    copy_[k] = (copy_[k] & ~bit) | (stable & bit);
            }
            stable ^= real;
            i = j + 1;
        }
    }

    std::span<const std::uint32_t> result()
    {
        if (copy_ == nullptr)
            return samples_;
        cover(n_);
        return {storage_.data(), storage_.size()};
    }

private:
    void startCopy(std::uint32_t upTo)
    {
        storage_.clear();
        storage_.reserve(n_); // the copy never moves while it grows
        adviseHugePages(storage_.data(), n_);
        storage_.insert(storage_.end(), samples_.begin(), samples_.begin() + upTo);
        copy_ = storage_.data();
        w_ = copy_;
    }

    std::span<const std::uint32_t> samples_;
    std::uint32_t n_;
    std::uint32_t mask_;
    std::uint32_t min_;
    std::vector<std::uint32_t>& storage_;
    const std::uint32_t* w_;
    std::uint32_t* copy_ = nullptr;
};

// The filtered copy of a deep capture is kept for the next decode that
// filters a copy: a fresh buffer of that size spends longer in page faults
// than in the copy itself. A decode that copies nothing lets it go.
class SpareStorage {
public:
    static std::vector<std::uint32_t> take()
    {
        std::lock_guard lock(mutex());
        return std::exchange(spare(), {});
    }
    static void give(std::vector<std::uint32_t> storage)
    {
        std::lock_guard lock(mutex());
        if (storage.capacity() > spare().capacity())
            spare() = std::move(storage);
    }
    static void drop()
    {
        std::vector<std::uint32_t> gone = take();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::uint32_t>& spare()
    {
        static std::vector<std::uint32_t> v;
        return v;
    }
};

} // namespace

std::span<const std::uint32_t> removeGlitches(std::span<const std::uint32_t> samples, std::uint32_t mask,
                                              std::uint32_t minSamples, std::vector<std::uint32_t>& storage)
{
    const auto n = static_cast<std::uint32_t>(samples.size());
    if (n < 2 || mask == 0 || minSamples < 2)
        return samples;
    GlitchRemover remover(samples, mask, minSamples, storage);
    const std::uint32_t window = minSamples - 1;
    if (window > kMaxScanWindow) {
        remover.walk(1, n);
        return remover.result();
    }
    // Most blocks hold no short pulse: only those that may are walked. A
    // walk patches the copy ahead of its block, and the next block is
    // looked at in the copy, so the walks chain up exactly.
    ShortPulseScan scan(mask, window);
    for (std::uint32_t from = 1; from < n;) {
        const std::uint32_t to = n - from > kScanBlock ? from + kScanBlock : n;
        remover.cover(n - from > scan.reach() ? from + scan.reach() : n);
        if (scan.mayStart(remover.data(), n, from, to))
            remover.walk(from, to);
        from = to;
    }
    return remover.result();
}

std::vector<InstanceFrames> decodeInstances(const std::vector<Instance>& instances,
                                            std::span<const std::uint32_t> samples, double samplePeriod,
                                            const volatile std::int32_t* cancel)
{
    std::vector<InstanceFrames> results(instances.size());
    bool filters = false;
    for (const Instance& inst : instances)
        filters = filters || inst.glitch > 0;
    if (!filters)
        SpareStorage::drop();
    bool copies = false; // whether an instance filters a copy of the capture
    for (std::size_t k = 0; k < instances.size(); ++k) {
        const Instance& inst = instances[k];
        InstanceFrames& result = results[k];
        if (inst.protocol == nullptr || inst.protocol->make == nullptr) {
            result.error = inst.name + ": no decoder";
            continue;
        }
        const Protocol& p = *inst.protocol;
        Input input;
        input.samples = samples;
        input.samplePeriod = samplePeriod;
        input.cancel = cancel;
        std::vector<std::uint32_t> filtered;
        if (p.stacked()) {
            std::string lowerName;
            for (const SettingSpec& s : p.settings)
                if (s.type == SettingType::Instance)
                    lowerName = inst.settings.text(s.key);
            std::size_t lower = k;
            for (std::size_t o = 0; o < k; ++o)
                if (instances[o].name == lowerName)
                    lower = o;
            if (lower == k) {
                result.error = inst.name + ": there is no decoder named '" + lowerName + "' before it";
                continue;
            }
            if (!results[lower].error.empty()) {
                result.error = inst.name + ": " + lowerName + " does not decode";
                continue;
            }
            input.lower = &results[lower].frames;
            input.lowerKinds = &instances[lower].protocol->kinds;
            input.lowerFlags = &instances[lower].protocol->flags;
        } else {
            if ((p.needsTime || inst.glitch > 0) && samplePeriod <= 0) {
                result.error = inst.name + " needs an internal sample rate (an external clock gives no time base)";
                continue;
            }
        }
        std::string error;
        std::unique_ptr<Decoder> decoder = p.make(inst.settings, samplePeriod, error);
        if (!decoder) {
            result.error = inst.name + ": " + error;
            continue;
        }
        std::uint32_t minSamples = 0;
        if (!p.stacked() && inst.glitch > 0) {
            const double ratio = inst.glitch / samplePeriod;
            minSamples = static_cast<std::uint32_t>(std::min(4.0e9, std::ceil(ratio - 1e-9)));
        }
        // A decoder that filters what it reads needs no copy of the capture.
        auto* filtering = minSamples >= 2 ? dynamic_cast<detail::FilteringDecoder*>(decoder.get()) : nullptr;
        if (minSamples >= 2 && filtering == nullptr) {
            copies = true;
            filtered = SpareStorage::take();
            input.samples = removeGlitches(samples, inst.channelMask(), minSamples, filtered);
        }
        // A decoder that fails part way (a user's script raising an error)
        // stops there, keeping the frames it found, and says why.
        try {
            if (filtering != nullptr)
                filtering->decodeFiltered(input, minSamples, result.frames);
            else
                decoder->decode(input, result.frames);
        } catch (const std::exception& e) {
            result.error = inst.name + ": " + e.what();
        }
        if (filtered.capacity() != 0)
            SpareStorage::give(std::move(filtered));
    }
    if (filters && !copies)
        SpareStorage::drop();
    return results;
}

} // namespace nx::protocols
