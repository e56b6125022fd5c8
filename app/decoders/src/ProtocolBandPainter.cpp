/*
 * Draws one protocol decoder's frames into a horizontal band of a waveform view. frameReach
 * precomputes a running maximum of frame ends, so the painter can binary-search for the first
 * frame that reaches the visible window. frameLabels supplies label texts and troubleFrame picks
 * the highlight colour. paintProtocolBand walks the visible frames from left to right: it draws
 * wide frames as labelled cells through Painter and merges runs of narrow frames into plain
 * blocks. paintBandMessage draws centred text instead of frames, and both painting functions
 * bracket their drawing with beginBand and restoreState.
 */
#include "nx/decoders/ProtocolBandPainter.h"

#include <nx/band/cell.h>

#include <algorithm>
#include <cmath>

namespace nx::decoders {

using nx::protocols::Frame;
using nx::protocols::Frames;
using nx::protocols::Protocol;

// Entry i holds the largest end among frames 0..i, so the vector never decreases even when frames
// overlap or end out of order, which the partition_point searches below rely on; for example, ends
// 5, 3, 9 give 5, 5, 9.
std::vector<std::uint32_t> frameReach(const Frames& frames)
{
    std::vector<std::uint32_t> reach;
    reach.reserve(frames.rows.size());
    std::uint32_t last = 0;
    for (const Frame& f : frames.rows) {
        last = std::max(last, f.end);
        reach.push_back(last);
    }
    return reach;
}

// Candidates run from fullest to barest, with empty texts and repeats of the previous entry
// dropped; for kind "ADDR", value "0x3C" and no flags the result is "ADDR 0x3C", "0x3C". A kind
// index outside p.kinds gives an empty kind.
std::vector<QString> frameLabels(const Protocol& p, const Frames& frames, const Frame& f)
{
    const QString kind = f.kind < p.kinds.size() ? QString::fromStdString(p.kinds[f.kind]) : QString();
    const QString value = QString::fromStdString(nx::protocols::valueText(frames, f));
    const QString flags = QString::fromStdString(nx::protocols::flagsText(p, f.flags));
    // Adds the separating space only when both parts are non-empty.
    auto join = [](const QString& a, const QString& b) {
        return a.isEmpty() ? b : b.isEmpty() ? a : a + u' ' + b;
    };
    std::vector<QString> out;
    auto add = [&out](const QString& text) {
        if (!text.isEmpty() && (out.empty() || out.back() != text))
            out.push_back(text);
    };
    add(join(join(kind, value), flags));
    add(join(kind, value));
    add(value.isEmpty() ? kind : value);
    return out;
}

// Any flag outside the protocol's quietFlags marks the frame.
bool troubleFrame(const Protocol& p, const Frame& f)
{
    return (f.flags & ~p.quietFlags) != 0;
}

namespace {

using nx::band::CellRows;
using nx::band::Scale;

// Holds references to the surface, protocol and frames, so it must not outlive the call that
// builds it; per-frame calls then pass only x coordinates.
class Painter {
public:
    Painter(nx::Surface& s, const nx::Rect& band, const Protocol& p, const Frames& frames, nx::ColorRef color)
        : s_(s), band_(band), rows_(band), p_(p), frames_(frames), color_(color)
    {
    }

    void frame(const Frame& f, int x0, int x1)
    {
        const nx::ColorRef c = troubleFrame(p_, f) ? kBandTroubleColor : color_;
        const int slant = nx::band::drawCell(s_, rows_, x0, x1, {nx::PenStyle::Solid, 1, c});
        // The label span is narrowed by the slant drawCell reports, keeping text between the
        // cell's slanted ends.
        nx::band::drawLabel(s_, band_, x0 + slant, x1 - slant, frameLabels(p_, frames_, f), c);
    }

    void block(int x0, int x1, bool trouble)
    {
        nx::band::drawBlock(s_, rows_, x0, x1, trouble ? kBandTroubleColor : color_);
    }

private:
    nx::Surface& s_;
    nx::Rect band_;
    CellRows rows_;
    const Protocol& p_;
    const Frames& frames_;
    nx::ColorRef color_;
};

} // namespace

void paintProtocolBand(nx::Surface& s, const nx::Rect& band, const Protocol& protocol, const Frames& frames,
                       std::span<const std::uint32_t> reach, std::uint32_t centre, double scale, nx::ColorRef color)
{
    const auto& rows = frames.rows;
    // Bails out before beginBand, so no restoreState is owed; reach must pair one-to-one with
    // rows, and zero, negative, NaN or infinite scales are rejected.
    if (band.isEmpty() || rows.empty() || reach.size() != rows.size() || !(scale > 0) || !std::isfinite(scale)) {
        return;
    }
    const Scale sc(band, centre, scale);
    nx::band::beginBand(s, band);
    Painter p(s, band, protocol, frames, color);

    // One pixel beyond each edge, so frames that only touch the border are still drawn.
    const double firstSample = sc.sampleAt(band.left - 1);
    const double lastSample = sc.sampleAt(band.right + 1);
    // Every frame before i ends left of firstSample, because its reach, the maximum end so far, is
    // still below it.
    std::size_t i = static_cast<std::size_t>(
        std::partition_point(reach.begin(), reach.end(), [&](std::uint32_t r) { return r < firstSample; }) -
        reach.begin());
    constexpr int kGap = 2; // narrow frames closer than this join one block
    while (i < rows.size() && rows[i].start <= lastSample) {
        const Frame& f = rows[i];
        if (sc.width(f) >= kMinBandFramePixels) {
            // The end is widened to 64 bits before adding one, so an end of UINT32_MAX does not
            // wrap to 0.
            p.frame(f, sc.x(f.start), sc.x(std::uint64_t{f.end} + 1));
            ++i;
            continue;
        }
        // A run of narrow frames: jump over everything that starts within
        // reach of the block's right end.
        const int x0 = sc.x(f.start);
        int x1 = sc.x(std::uint64_t{f.end} + 1);
        bool trouble = troubleFrame(protocol, f);
        ++i;
        while (i < rows.size() && x1 <= band.right) {
            const double limit = sc.sampleAt(x1 + kGap);
            const auto first = rows.begin() + static_cast<std::ptrdiff_t>(i);
            // Finds every remaining frame starting before the sample under x1 + kGap; this needs
            // rows sorted by start.
            const auto next = std::partition_point(first, rows.end(), [&](const Frame& g) { return g.start < limit; });
            if (next == first || (next == first + 1 && sc.width(*first) >= kMinBandFramePixels)) {
                break; // a gap, or a wide frame right after the block drawn on its own
            }
            const std::size_t j = static_cast<std::size_t>(next - rows.begin());
            // The block ends at the greatest end among the absorbed frames, so a long frame
            // absorbed early still stretches the block past shorter later ones.
            x1 = std::max(x1, sc.x(std::uint64_t{reach[j - 1]} + 1));
            // Visiting every frame of a long run would cost as much as the
            // capture; only a run that fits in a few pixels is checked for
            // trouble frame by frame.
            if (!trouble && j - i <= 64) {
                for (std::size_t k = i; k < j && !trouble; ++k) {
                    trouble = troubleFrame(protocol, rows[k]);
                }
            }
            i = j;
        }
        p.block(x0, x1, trouble);
    }
    // Pairs with beginBand above.
    s.restoreState();
}

void paintBandMessage(nx::Surface& s, const nx::Rect& band, const QString& text, nx::ColorRef color)
{
    nx::band::beginBand(s, band);
    s.setTextColor(color);
    s.drawText(text, band, nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
    s.restoreState();
}

} // namespace nx::decoders
