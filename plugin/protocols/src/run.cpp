#include "nx/protocols/run.h"

#include "../../decode/src/scan.h"

#include <cmath>

namespace nx::protocols {
namespace {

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

} // namespace

std::span<const std::uint32_t> removeGlitches(std::span<const std::uint32_t> samples, std::uint32_t mask,
                                              std::uint32_t minSamples, std::vector<std::uint32_t>& storage)
{
    const auto n = static_cast<std::uint32_t>(samples.size());
    if (n < 2 || mask == 0 || minSamples < 2)
        return samples;
    const std::uint32_t* w = samples.data();
    std::uint32_t* copy = nullptr;
    std::uint32_t stable = w[0] & mask;
    std::uint32_t i = 1;
    for (;;) {
        const std::uint32_t j = nx::decode::detail::findChange(w, i, n, mask, stable);
        if (j >= n)
            break;
        std::uint32_t changed = (w[j] ^ stable) & mask;
        std::uint32_t real = 0;
        while (changed != 0) {
            const std::uint32_t bit = changed & (~changed + 1);
            changed &= changed - 1;
            // A pulse still running at the end of the capture is not known to be short.
            const std::uint32_t limit = n - j > minSamples ? j + minSamples : n;
            const std::uint32_t back = returnOf(w, j, limit, bit, stable & bit);
            if (back == limit) {
                real |= bit;
                continue;
            }
            if (copy == nullptr) {
                storage.assign(samples.begin(), samples.end());
                copy = storage.data();
                w = copy;
            }
            for (std::uint32_t k = j; k < back; ++k)
                copy[k] = (copy[k] & ~bit) | (stable & bit);
        }
        stable ^= real;
        i = j + 1;
    }
    return copy == nullptr ? samples : std::span<const std::uint32_t>(storage.data(), storage.size());
}

std::vector<InstanceFrames> decodeInstances(const std::vector<Instance>& instances,
                                            std::span<const std::uint32_t> samples, double samplePeriod,
                                            const volatile std::int32_t* cancel)
{
    std::vector<InstanceFrames> results(instances.size());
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
            if (inst.glitch > 0) {
                const double ratio = inst.glitch / samplePeriod;
                const auto minSamples = static_cast<std::uint32_t>(std::min(4.0e9, std::ceil(ratio - 1e-9)));
                input.samples = removeGlitches(samples, inst.channelMask(), minSamples, filtered);
            }
        }
        std::string error;
        std::unique_ptr<Decoder> decoder = p.make(inst.settings, samplePeriod, error);
        if (!decoder) {
            result.error = inst.name + ": " + error;
            continue;
        }
        decoder->decode(input, result.frames);
    }
    return results;
}

} // namespace nx::protocols
