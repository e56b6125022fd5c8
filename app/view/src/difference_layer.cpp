// The difference marks of a comparison, under the rows: a thin band along
// the bottom of each row showing a differing channel, and a translucent fill
// over the columns its differing stretches fall in. Stretches that share or
// touch a column are joined while walking, and a search outward from the
// last one skips the stretches inside a run, so a paint costs the columns,
// not the stretches.
#include "layers.h"

#include "nx/view/difference_marks.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>
#include <bit>

namespace nx::view::detail {

namespace {

constexpr int kBandHeight = 3;
const QColor kBandColor(255, 128, 0, 150);
const QColor kFillColor(255, 96, 0, 80);

// The channels a row shows.
std::uint32_t channelsOf(const RowSlot& row, const std::vector<BusRecord>& records)
{
    if (row.record < 0 || static_cast<std::size_t>(row.record) >= records.size()) {
        return 0;
    }
    const BusRecord& r = records[static_cast<std::size_t>(row.record)];
    const int members = membersOf(r);
    auto bit = [](int channel) { return channel >= 0 && channel < 32 ? 1u << channel : 0u; };
    switch (row.kind) {
    case RowKind::Signal:
        return members == 1 ? bit(r.members[0].channel) : 0u;
    case RowKind::Member:
        return row.member >= 0 && row.member < members ? bit(r.members[row.member].channel) : 0u;
    case RowKind::Bus: {
        std::uint32_t mask = 0;
        for (int k = 0; k < members; ++k) {
            mask |= bit(r.members[k].channel);
        }
        return mask;
    }
    case RowKind::Decoded:
    case RowKind::Band:
        break;
    }
    return 0;
}

// The column of a sample as sampleToX() finds it, limited to one column
// beyond either side of the area (enough for every comparison below), and
// inline: a paint asks for it a few times per column and channel.
class Columns {
public:
    Columns(const Horizontal& h, const Rect& wave)
        : centre_(static_cast<double>(h.centreSample)), zoom_(h.zoom), centreX_(h.centreX),
          low_(wave.left - 1), high_(wave.right + 1)
    {
    }
    int operator()(std::uint64_t p) const
    {
        const double s = static_cast<double>(p);
        const double x = s > centre_ ? zoom_ * (s - centre_) + centreX_ : centreX_ - zoom_ * (centre_ - s);
        if (!(x > low_)) {
            return low_;
        }
        return x >= high_ ? high_ : static_cast<int>(x);
    }

private:
    double centre_;
    double zoom_;
    double centreX_;
    int low_;
    int high_;
};

// The first stretch from `from` on for which `before` is false; looks near
// `from` first, at about half the distance `jump` the last search went,
// where the next one usually is, and sets `jump` to this distance.
template <typename Before>
std::vector<SampleStretch>::const_iterator gallop(std::vector<SampleStretch>::const_iterator from,
                                                  std::vector<SampleStretch>::const_iterator last, Before before,
                                                  std::ptrdiff_t& jump)
{
    const auto start = from;
    std::ptrdiff_t step = std::max<std::ptrdiff_t>(jump / 2, 1);
    auto found = last;
    while (step < last - from) {
        const auto probe = from + step;
        if (!before(*probe)) {
            found = std::partition_point(from, probe, before);
            break;
        }
        from = probe + 1;
        step *= 2;
    }
    if (found == last) {
        found = std::partition_point(from, last, before);
    }
    jump = found - start;
    return found;
}

// Sets cover[x - wave.left] for every column of the area a stretch falls in.
void coverColumns(const std::vector<SampleStretch>& stretches, const Columns& column, const Rect& wave,
                  std::vector<std::uint8_t>& cover)
{
    auto startColumn = [&](const SampleStretch& st) { return column(st.first); };
    // One past the last column: at least the column of its last sample.
    auto endColumn = [&](const SampleStretch& st) { return std::max(column(st.end), column(st.end - 1) + 1); };
    auto it = std::partition_point(stretches.begin(), stretches.end(),
                                   [&](const SampleStretch& st) { return endColumn(st) <= wave.left; });
    std::ptrdiff_t jump = 1;
    while (it != stretches.end()) {
        const int a = startColumn(*it);
        if (a >= wave.right) {
            return;
        }
        int b = endColumn(*it);
        // Every stretch starting at a column up to b joins the run; the last
        // of them reaches furthest.
        while (b < wave.right) {
            const auto next =
                gallop(it + 1, stretches.end(), [&](const SampleStretch& st) { return startColumn(st) <= b; }, jump);
            if (next == it + 1) {
                break;
            }
            it = next - 1;
            b = std::max(b, endColumn(*it));
        }
        const int from = std::max(a, wave.left) - wave.left;
        const int to = std::min(b, wave.right) - wave.left;
        std::fill(cover.begin() + from, cover.begin() + std::max(from, to), std::uint8_t{1});
        if (b >= wave.right) {
            return;
        }
        ++it;
    }
}

} // namespace

void drawDifferences(nx::Surface& s, const Rect& wave, const FrameData& data, const std::vector<RowSlot>& rows,
                     const DifferenceMarks& marks)
{
    if (!marks.marks(*data.capture) || marks.channels == 0 || wave.width() <= 0) {
        return;
    }
    const Columns column(Horizontal{data.centreSample, data.zoom, centreX(wave)}, wave);
    const auto width = static_cast<std::size_t>(wave.width());
    // Each channel's columns once a paint: a bus row and its member rows share them.
    std::array<std::vector<std::uint8_t>, 32> channelCover;
    std::vector<std::uint8_t> cover(width);
    QPainter* painter = nullptr;
    for (const RowSlot& row : rows) {
        const std::uint32_t differing = channelsOf(row, *data.records) & marks.channels;
        if (differing == 0) {
            continue;
        }
        if (painter == nullptr) {
            painter = &s.painter();
        }
        std::fill(cover.begin(), cover.end(), std::uint8_t{0});
        for (std::uint32_t m = differing; m != 0; m &= m - 1) {
            const auto c = static_cast<std::size_t>(std::countr_zero(m));
            std::vector<std::uint8_t>& own = channelCover[c];
            if (own.empty()) {
                own.assign(width, 0);
                coverColumns(marks.stretches[c], column, wave, own);
            }
            for (std::size_t x = 0; x < width; ++x) {
                cover[x] |= own[x];
            }
        }
        const int band = std::min(kBandHeight, row.height);
        painter->fillRect(QRect(wave.left, row.top + row.height - band, wave.width(), band), kBandColor);
        for (int x = 0; x < wave.width();) {
            if (cover[static_cast<std::size_t>(x)] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < wave.width() && cover[static_cast<std::size_t>(x)] != 0) {
                ++x;
            }
            painter->fillRect(QRect(wave.left + start, row.top, x - start, row.height), kFillColor);
        }
    }
}

} // namespace nx::view::detail
