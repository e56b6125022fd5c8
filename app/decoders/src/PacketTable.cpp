/*
 * Builds the packet table and the texts of its cells. packetLines turns the decoder settings into
 * lines: I2C, UART and SPI ones, plus one per parsed framework instance, with the reasons any of
 * them cannot decode. decode runs all instances as one task and the plain lines in groups as
 * further tasks, spread over the cores. Each task fills only its own lines' frames and start
 * columns. mergeAll then interleaves every line's frames by start sample into order_. text formats
 * a cell through order_, find searches the cells with caches for texts many rows share, and
 * writePacketCsv writes the same texts.
 */
#include "nx/decoders/PacketTable.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/decode/lines.h>
#include <nx/decode/list_settings.h>
#include <nx/protocols/run.h>
#include <nx/view/formats.h>

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>
#include <functional>
#include <system_error>
#include <thread>

namespace nx::decoders {

namespace {

using namespace nx::decode;

std::string utf8(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

// An instance without a protocol cannot decode.
bool usableInstance(const nx::protocols::Instance& i) { return i.protocol != nullptr; }

// Plain settings are checked by the decoders' usable. Instances are handled by the early return,
// so the visit's instance branch is never taken.
bool usableLine(const PacketLine& l)
{
    if (const auto* i = std::get_if<nx::protocols::Instance>(&l.settings))
        return usableInstance(*i);
    return std::visit(
        [](const auto& s) {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, nx::protocols::Instance>)
                return false;
            else
                return usable(s);
        },
        l.settings);
}

// The flags that mark a plain frame as trouble; a framework frame uses its protocol's quiet flags
// instead.
constexpr std::uint16_t kTroubleFlags = kNack | kParityError | kFramingError | kIncomplete;

// Where a line's start samples lie: the first frame's `start` and the
// distance from one frame to the next.
struct StartColumn {
    const std::uint32_t* first = nullptr;
    // at(k) reads first[k * stride], which is the k-th frame's start.
    std::size_t stride = 0; // in words
    std::size_t count = 0;
    std::uint32_t at(std::size_t k) const { return first[k * stride]; }
};

// Points at the start field of the first frame, and the static_assert keeps the frame size a whole
// number of words. Example: 16-byte frames give stride 4, so at(2) reads first[8]. No frames gives
// a null column with count 0.
template <typename F>
StartColumn startColumn(const F* frames, std::size_t count)
{
    static_assert(sizeof(F) % sizeof(std::uint32_t) == 0);
    if (count == 0)
        return {};
    return {&frames->start, sizeof(F) / sizeof(std::uint32_t), count};
}

// True for non-decreasing starts, where ties count as sorted; a column of zero or one frame is
// always sorted.
bool sortedByStart(const StartColumn& c)
{
    for (std::size_t k = 1; k < c.count; ++k)
        if (c.at(k) < c.at(k - 1))
            return false;
    return true;
}

// Merges frames [from[l], to[l]) of every line into `out`: each time the
// earliest head, on a tie the earlier line; within a line the order kept.
void mergeRange(const std::vector<StartColumn>& lines, const std::vector<std::size_t>& from,
                const std::vector<std::size_t>& to, LineFrame* out);

// The same for N lines without a branch or a memory access on which line
// comes next, so the choice need not wait for the one before: every line's
// head and the one after it are keys (start sample above, line below) in
// registers, the smallest head wins, and its line moves on by one.
template <int N>
void mergeFew(const std::vector<StartColumn>& lines, const std::vector<std::size_t>& from,
              const std::vector<std::size_t>& to, LineFrame* out)
{
    // Larger than any real key, whose start takes at most 40 bits, so a finished line never wins.
    constexpr std::uint64_t kDone = ~std::uint64_t{0};
    std::uint64_t head[N], after[N];
    const std::uint32_t* next[N];  // the start after `after`
    const std::uint32_t* last[N];  // the start of the range's last frame
    std::size_t stride[N];
    std::uint32_t frame[N];        // the frame of `head`
    std::size_t remaining = 0;
    auto key = [](const std::uint32_t* at, const std::uint32_t* lastAt, std::uint64_t line) {
        return at <= lastAt ? (std::uint64_t{*at} << 8) | line : kDone;
    };
#pragma GCC unroll 8
    // Each line begins with head holding its first frame and after its second, and next points at
    // the third. A range of one frame has after = kDone.
    for (int i = 0; i < N; ++i) {
        const auto l = static_cast<std::size_t>(i);
        stride[i] = lines[l].stride;
        frame[i] = static_cast<std::uint32_t>(from[l]);
        head[i] = after[i] = kDone;
        // An empty range points at a two-word dummy with next past last, so its keys stay kDone
        // and every read stays in bounds.
        if (from[l] >= to[l]) {
            static constexpr std::uint32_t kEmpty[2] = {};
            last[i] = kEmpty;
            next[i] = kEmpty + 1; // past the last: never read, never chosen
            continue;
        }
        // remaining counts the frames of all ranges, so the loop below writes exactly that many
        // entries.
        remaining += to[l] - from[l];
        last[i] = lines[l].first + (to[l] - 1) * stride[i];
        next[i] = lines[l].first + from[l] * stride[i];
        head[i] = key(next[i], last[i], l);
        next[i] += stride[i];
        after[i] = key(next[i], last[i], l);
        next[i] += stride[i];
    }
    for (; remaining != 0; --remaining) {
        std::uint64_t best = head[0];
#pragma GCC unroll 8
        for (int i = 1; i < N; ++i)
            best = std::min(best, head[i]);
        // The low byte of the winning key is its line.
        const auto l = static_cast<std::uint32_t>(best & 0xFFu);
        std::uint32_t at = 0;
#pragma GCC unroll 8
        // Every line runs the same steps and keeps its values unless it won. The winner moves
        // after into head, reads the following key into after and counts its frame on by one.
        for (int i = 0; i < N; ++i) {
            const bool won = static_cast<std::uint32_t>(i) == l;
            at = won ? frame[i] : at;
            // Read within the range even past its end; the key says done there.
            const std::uint64_t following = next[i] <= last[i]
                                                ? (std::uint64_t{*std::min(next[i], last[i])} << 8) | static_cast<std::uint64_t>(i)
                                                : kDone;
            head[i] = won ? after[i] : head[i];
            after[i] = won ? following : after[i];
            next[i] = won ? next[i] + stride[i] : next[i];
            frame[i] += won ? 1u : 0u;
        }
        *out++ = {l, at};
    }
}

void mergeRange(const std::vector<StartColumn>& lines, const std::vector<std::size_t>& from,
                const std::vector<std::size_t>& to, LineFrame* out)
{
    constexpr std::uint64_t kDone = ~std::uint64_t{0};
    const std::size_t n = lines.size();
    switch (n) {
    case 0: return;
    case 1: mergeFew<1>(lines, from, to, out); return;
    case 2: mergeFew<2>(lines, from, to, out); return;
    case 3: mergeFew<3>(lines, from, to, out); return;
    case 4: mergeFew<4>(lines, from, to, out); return;
    case 5: mergeFew<5>(lines, from, to, out); return;
    case 6: mergeFew<6>(lines, from, to, out); return;
    case 7: mergeFew<7>(lines, from, to, out); return;
    case 8: mergeFew<8>(lines, from, to, out); return;
    default: break; // many lines: one after the other below
    }
    // With more than eight lines, each step scans every head for the smallest start; the strict
    // comparison keeps the lower line on a tie.
    std::vector<std::uint64_t> head(n);
    std::vector<std::size_t> next(from);
    for (std::size_t l = 0; l < n; ++l)
        head[l] = next[l] < to[l] ? lines[l].at(next[l]) : kDone;
    for (;;) {
        std::size_t best = 0;
        for (std::size_t l = 1; l < n; ++l)
            if (head[l] < head[best])
                best = l;
        if (n == 0 || head[best] == kDone)
            return;
        *out++ = {static_cast<std::uint32_t>(best), static_cast<std::uint32_t>(next[best])};
        ++next[best];
        // A line's head becomes kDone past its range, and the merge ends when every head is kDone.
        head[best] = next[best] < to[best] ? lines[best].at(next[best]) : kDone;
    }
}

// Every frame of every line by start sample; on a tie the earlier line
// first, within a line the order kept. Lines in time order (as decoders
// give them) are merged in two halves at once, split at a start sample
// that divides the frames about evenly.
LineFrames mergeAll(const std::vector<StartColumn>& lines, bool allSorted)
{
    const std::size_t n = lines.size();
    std::size_t total = 0;
    for (const StartColumn& c : lines)
        total += c.count;
    LineFrames order(total);
    std::vector<std::size_t> zero(n, 0), ends(n);
    for (std::size_t l = 0; l < n; ++l)
        ends[l] = lines[l].count;
    // Merges in one pass when a line is out of start order (the split needs sorted lines), when
    // there are fewer than 65536 frames, or when there is a single core.
    if (!allSorted || total < (std::size_t{1} << 16) || std::thread::hardware_concurrency() < 2) {
        mergeRange(lines, zero, ends, order.data());
        return order;
    }
    // Frames before the split sample go to the first half.
    std::vector<std::size_t> cut(n);
    // cutAt(split) sets cut[l] to the number of line l's frames that start before split, found by
    // binary search, and returns their sum.
    auto cutAt = [&](std::uint64_t split) {
        std::size_t before = 0;
        for (std::size_t l = 0; l < n; ++l) {
            std::size_t lo = 0, hi = lines[l].count;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (lines[l].at(mid) < split)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            cut[l] = lo;
            before += lo;
        }
        return before;
    };
    // Finds the smallest split sample between 0 and 2^32 with at least half the frames before it.
    // Example: with 100000 frames this is the first split that has 50000 or more starts below it.
    std::uint64_t lo = 0, hi = std::uint64_t{1} << 32;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (cutAt(mid) < total / 2)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Frames at the split sample all fall in the second half, so every start in the first half
    // lies below every start in the second, and the halves join in order.
    const std::size_t before = cutAt(lo);
    try {
        // The second thread writes from `before` on and this one from 0, so they never share an
        // entry. The thread is joined when the try block ends.
        std::jthread second([&] { mergeRange(lines, cut, ends, order.data() + before); });
        mergeRange(lines, zero, cut, order.data());
    } catch (const std::system_error&) {
        mergeRange(lines, zero, ends, order.data()); // no second thread: one pass
    }
    return order;
}

// Runs the tasks on this thread and, where there are more cores, on one
// more thread each, every thread taking the next task not yet taken.
void runTasks(const std::vector<std::function<void()>>& tasks)
{
    // fetch_add hands each index to exactly one thread, and a thread leaves once the counter
    // passes the last task.
    std::atomic<std::size_t> next{0};
    auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();)
            tasks[i]();
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> helpers;
    try {
        // Starts at most one helper per extra core and per task beyond the first. The helpers are
        // joined when `helpers` goes out of scope, after this thread has done its own share.
        for (std::size_t k = 1; k < std::min(cores, tasks.size()); ++k)
            helpers.emplace_back(take);
    } catch (const std::system_error&) {
        // The threads that started, and this one, do it all.
    }
    take();
}

// Only for I2C, UART and SPI lines: std::get throws std::bad_variant_access for an instance.
LineSettings lineSettings(const PacketLine& l)
{
    if (const auto* s = std::get_if<I2cSettings>(&l.settings))
        return *s;
    if (const auto* s = std::get_if<UartSettings>(&l.settings))
        return *s;
    return std::get<SpiSettings>(l.settings);
}

// The I2C, UART and SPI lines in `groups` groups of about equal work, each
// decoded in one walk over the samples: the lines of one SPI bus share a
// group, since they share its clock edges.
std::vector<std::vector<std::size_t>> lineGroups(const std::vector<PacketLine>& lines,
                                                 const std::vector<std::size_t>& plain, std::size_t groups)
{
    // A unit is the set of lines decoded in one walk, with a rough cost: 3 for I2C or an SPI bus,
    // 2 for UART, and 1 more for each further line of the same SPI bus.
    struct Unit {
        std::vector<std::size_t> lines;
        int cost = 0;
    };
    std::vector<Unit> units;
    for (const std::size_t i : plain) {
        const auto& v = lines[i].settings;
        if (const auto* spi = std::get_if<SpiSettings>(&v)) {
            // Another SPI line belongs to this bus when its settings equal ours once the data
            // channel is made the same.
            auto bus = std::find_if(units.begin(), units.end(), [&](const Unit& u) {
                const auto* other = std::get_if<SpiSettings>(&lines[u.lines.front()].settings);
                if (other == nullptr)
                    return false;
                SpiSettings same = *other;
                same.data = spi->data;
                return same == *spi;
            });
            if (bus != units.end()) {
                bus->lines.push_back(i);
                bus->cost += 1;
                continue;
            }
            units.push_back({{i}, 3});
        } else {
            units.push_back({{i}, std::holds_alternative<I2cSettings>(v) ? 3 : 2});
        }
    }
    // Units go costliest first, equal costs in table order, each to the least loaded group, the
    // first group on a tie. Example: SPI MOSI+MISO 4, I2C 3, UART RXD 2 and TXD 2 in two groups
    // give {SPI, TXD} with load 6 and {I2C, RXD} with load 5.
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.cost > b.cost; });
    // There is at least one group, so no plain lines give one empty group, which decode skips.
    std::vector<std::vector<std::size_t>> out(std::max<std::size_t>(1, std::min(groups, units.size())));
    std::vector<int> load(out.size(), 0);
    for (const Unit& u : units) {
        const auto g = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        out[g].insert(out[g].end(), u.lines.begin(), u.lines.end());
        load[g] += u.cost;
    }
    return out;
}

// Folds ASCII capitals only; other bytes, including UTF-8 ones, stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A case-blind search for a needle that is already lower case; an empty needle is found in any
// text.
bool contains(std::string_view text, std::string_view lowNeedle)
{
    if (lowNeedle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + lowNeedle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < lowNeedle.size() && lower(text[i + k]) == lowNeedle[k])
            ++k;
        if (k == lowNeedle.size())
            return true;
    }
    return false;
}

} // namespace

void writeCsvField(std::ostream& out, const std::string& field)
{
    // Example: the field a"b is written as "a""b", and text without these characters is written as
    // it is.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out << field;
        return;
    }
    out << '"';
    for (char c : field) {
        if (c == '"')
            out << '"';
        out << c;
    }
    out << '"';
}

PacketLines packetLines(const DecoderSettings& st, std::int32_t rateIndex)
{
    PacketLines out;
    const auto rate = static_cast<unsigned>(rateIndex);
    // A period of 0 stands for an external clock; the problem text below tells the two UART
    // failures apart by it.
    const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
    auto add = [&](PacketLine line) {
        if (usableLine(line)) {
            out.lines.push_back(std::move(line));
            return;
        }
        // The reason starts with the decoder and the line's name, for example "UART RXD: " for a
        // line named RXD.
        std::string why = line.decoder + " " + line.name + ": ";
        if (line.role == DecoderRole::UartRx || line.role == DecoderRole::UartTx) {
            why += period > 0 ? "a bit at this baud rate is shorter than two samples; capture at a higher rate"
                              : "an external clock gives no time base to decode it";
        } else {
            why += "the settings name a channel twice or one that does not exist";
        }
        out.problems.push_back(std::move(why));
    };
    if (st.iic.enabled != 0 && lineOn(st, DecoderRole::IicData)) {
        add({DecoderRole::IicData, "I2C", utf8(st.iic.name), st.iic.dataFormat, 8,
             i2cSettings(st.iic.sclChannel, st.iic.sdaChannel)});
    }
    if (st.uart.enabled != 0) {
        const auto& u = st.uart;
        for (const DecoderRole role : {DecoderRole::UartRx, DecoderRole::UartTx}) {
            if (!lineOn(st, role))
                continue;
            const bool rx = role == DecoderRole::UartRx;
            const auto channel = static_cast<std::uint16_t>(rx ? u.rxChannel : u.txChannel);
            // Word lengths come from the indices: UART data length index + 5 bits, SPI frame
            // length index + 4 bits. A UART index of 3 and an SPI index of 4 both give 8 bits.
            add({role, "UART", utf8(rx ? u.rxName : u.txName), u.dataFormat, u.dataLengthIndex + 5,
                 uartSettings(u.reverse, channel, period, u.baudIndex, u.dataLengthIndex, u.parityIndex,
                              u.stopIndex, u.transModeIndex)});
        }
    }
    if (st.spi.enabled != 0) {
        const auto& s = st.spi;
        for (const DecoderRole role : {DecoderRole::SpiMosi, DecoderRole::SpiMiso}) {
            if (!lineOn(st, role))
                continue;
            const bool mosi = role == DecoderRole::SpiMosi;
            // Without a CS line, 32 is passed as the CS channel.
            const auto cs = static_cast<std::uint16_t>(s.csUsed != 0 ? s.csChannel : 32);
            add({role, "SPI", utf8(mosi ? s.mosiName : s.misoName), s.dataFormat, s.frameLengthIndex + 4,
                 spiSettings(s.csActiveHigh, cs, static_cast<std::uint16_t>(s.clockChannel),
                             static_cast<std::uint16_t>(mosi ? s.mosiChannel : s.misoChannel), s.spiMode,
                             s.frameLengthIndex, s.transModeIndex)});
        }
    }
    std::vector<nx::protocols::Instance> instances;
    for (const ProtocolDecoderSetting& p : st.protocols) {
        if (!p.enabled)
            continue;
        std::string error;
        // An instance whose spec does not parse is left out, and its error is reported.
        if (auto inst = nx::protocols::parseInstance(p.spec, error))
            instances.push_back(std::move(*inst));
        else
            out.problems.push_back(error);
    }
    std::string error;
    // When the instances cannot be named, none of them is listed, only the error; the I2C, UART
    // and SPI lines stay.
    if (!nx::protocols::nameInstances(instances, {}, error)) {
        out.problems.push_back(error);
        return out;
    }
    for (nx::protocols::Instance& inst : instances) {
        const std::string name = inst.name;
        // An instance line uses its name as both decoder and line name, with hex and 8 bits as its
        // own format.
        out.lines.push_back({DecoderRole::None, name, name, kHex, 8, std::move(inst)});
    }
    return out;
}

const char* packetColumnTitle(int column)
{
    static constexpr const char* kTitles[kPacketColumns] = {"Time", "Sample", "Decoder", "Line",
                                                            "Kind", "Value", "Flags"};
    // Columns outside the table give an empty title.
    return column >= 0 && column < kPacketColumns ? kTitles[column] : "";
}

// Every line gets an entry in frames_, protocolFrames_, starts and sorted. Plain lines that are
// not usable are never decoded, so they add no rows.
std::shared_ptr<const PacketTable> PacketTable::decode(std::span<const std::uint32_t> samples,
                                                       std::int32_t rateIndex, std::uint32_t triggerSample,
                                                       std::vector<PacketLine> lines,
                                                       const volatile std::int32_t* cancel)
{
    auto table = std::make_shared<PacketTable>();
    table->rateIndex_ = rateIndex;
    table->triggerSample_ = triggerSample;
    table->lines_ = std::move(lines);
    const std::size_t count = table->lines_.size();
    table->frames_.resize(count);
    table->protocolFrames_.resize(count);
    table->isProtocolLine_.assign(count, 0);
    std::vector<StartColumn> starts(count);
    // A line counts as sorted until its decoder shows otherwise, so lines without frames do not
    // stop the two-thread merge.
    std::vector<char> sorted(count, 1);
    std::vector<nx::protocols::Instance> instances;
    std::vector<std::size_t> instanceLines;
    // The lines decode at once on the cores there are, the slower kinds
    // first so that the last one to finish is a quick one.
    std::vector<std::size_t> plain;
    for (std::size_t i = 0; i < count; ++i) {
        const PacketLine& l = table->lines_[i];
        if (const auto* inst = std::get_if<nx::protocols::Instance>(&l.settings)) {
            table->isProtocolLine_[i] = 1;
            instances.push_back(*inst);
            instanceLines.push_back(i);
        } else if (usableLine(l)) {
            plain.push_back(i);
        }
    }
    std::vector<std::function<void()>> tasks;
    if (!instances.empty()) {
        // All instances decode in one task, in one call to decodeInstances; result k belongs to
        // line instanceLines[k].
        tasks.emplace_back([&] {
            const auto rate = static_cast<unsigned>(rateIndex);
            const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
            std::vector<nx::protocols::InstanceFrames> results =
                nx::protocols::decodeInstances(instances, samples, period, cancel);
            for (std::size_t k = 0; k < results.size(); ++k) {
                const std::size_t at = instanceLines[k];
                table->protocolFrames_[at] = std::move(results[k].frames);
                const auto& rows = table->protocolFrames_[at].rows;
                starts[at] = startColumn(rows.data(), rows.size());
                sorted[at] = sortedByStart(starts[at]);
            }
            for (const auto& r : results)
                if (!r.error.empty())
                    table->problems_.push_back(r.error);
        });
    }
    // The I2C, UART and SPI lines read the samples once a group, a group a core.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (const std::vector<std::size_t>& group : lineGroups(table->lines_, plain, cores)) {
        if (group.empty())
            continue;
        // The group is copied, because the vector lineGroups returned is gone by the time runTasks
        // runs the task. Each task writes only its own lines' entries, so no two tasks write the
        // same entry.
        tasks.emplace_back([&, group] {
            std::vector<LineSettings> settings;
            for (const std::size_t i : group)
                settings.push_back(lineSettings(table->lines_[i]));
            std::vector<Frames> found = decodeLines(samples, settings, DecodeControl{cancel});
            for (std::size_t k = 0; k < group.size(); ++k) {
                const std::size_t i = group[k];
                Frames& f = table->frames_[i];
                f = std::move(found[k]);
                starts[i] = startColumn(f.data(), f.size());
                sorted[i] = sortedByStart(starts[i]);
            }
        });
    }
    // Returns once every task has finished, so the merge reads complete start columns. A cancelled
    // decode merges the frames found so far.
    runTasks(tasks);
    table->order_ = mergeAll(starts, std::all_of(sorted.begin(), sorted.end(), [](char c) { return c != 0; }));
    return table;
}

const nx::protocols::Frame& PacketTable::protocolFrame(std::size_t row) const
{
    const LineFrame& at = order_[row];
    return protocolFrames_[at.line].rows[at.frame];
}

std::uint32_t PacketTable::start(std::size_t row) const
{
    return isProtocolRow(row) ? protocolFrame(row).start : frame(row).start;
}

std::uint32_t PacketTable::end(std::size_t row) const
{
    return isProtocolRow(row) ? protocolFrame(row).end : frame(row).end;
}

// A framework frame is trouble when it carries any flag outside its protocol's quiet flags.
bool PacketTable::trouble(std::size_t row) const
{
    if (!isProtocolRow(row))
        return (frame(row).flags & kTroubleFlags) != 0;
    const auto& inst = std::get<nx::protocols::Instance>(line(row).settings);
    return (protocolFrame(row).flags & ~inst.protocol->quietFlags) != 0;
}

// The row's entry in order_ names its line and the frame's index within that line.
const Frame& PacketTable::frame(std::size_t row) const
{
    const LineFrame& at = order_[row];
    return frames_[at.line][at.frame];
}

std::string PacketTable::text(std::size_t row, int column, int format) const
{
    if (isProtocolRow(row)) {
        const nx::protocols::Frame& f = protocolFrame(row);
        const auto& frames = protocolFrames_[order_[row].line];
        const nx::protocols::Protocol& p = *std::get<nx::protocols::Instance>(line(row).settings).protocol;
        switch (column) {
        // A kind outside the protocol's list shows as empty.
        case kKindColumn: return f.kind < p.kinds.size() ? p.kinds[f.kind] : std::string();
        case kValueColumn:
            // Numbers of up to 32 bits follow a chosen format; wider ones and texts stay as they are.
            if (format != kLineFormat && f.text == 0 && f.bits != 0 && f.bits <= 32)
                return valueText(static_cast<std::uint32_t>(f.value), format, f.bits);
            return nx::protocols::valueText(frames, f);
        case kFlagsColumn: return nx::protocols::flagsText(p, f.flags);
        // These columns fall through to the code shared with plain rows.
        case kTimeColumn:
        case kSampleColumn:
        case kDecoderColumn:
        case kLineColumn: break;
        default: return {};
        }
    }
    const std::uint32_t first = start(row);
    switch (column) {
    case kTimeColumn: {
        const auto rate = static_cast<unsigned>(rateIndex_);
        if (isExternalClock(rate))
            return {};
        // The signed distance in samples is multiplied by the period. Example: start 1000 with
        // trigger 1200 is -200 periods.
        const double samples = static_cast<double>(first) - static_cast<double>(triggerSample_);
        return FormatSignedTime(samples * samplePeriod(rate));
    }
    case kSampleColumn: return std::to_string(first);
    case kDecoderColumn: return line(row).decoder;
    case kLineColumn: return line(row).name;
    default: break;
    }
    const Frame& f = frame(row);
    switch (column) {
    case kKindColumn: return kindText(f.kind);
    case kValueColumn:
        // Only address and data frames have a value. An address always formats as 7 bits, and data
        // as the line's word length.
        if (f.kind != FrameKind::Address && f.kind != FrameKind::Data)
            return {};
        return valueText(f.value, format == kLineFormat ? line(row).format : format,
                         f.kind == FrameKind::Address ? 7 : line(row).bits);
    case kFlagsColumn: return flagsText(f.flags);
    default: return {};
    }
}

std::vector<std::uint32_t> PacketTable::find(std::string_view needle, int format, const std::atomic<bool>* stop) const
{
    std::string low(needle);
    std::transform(low.begin(), low.end(), low.begin(), lower);
    std::vector<std::uint32_t> rows;
    // An empty needle lists every row.
    if (low.empty()) {
        rows.resize(size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            rows[r] = static_cast<std::uint32_t>(r);
        return rows;
    }
    // Texts shared by many rows are looked at once: a line's decoder and
    // name, the five kinds, the flag combinations.
    std::vector<char> lineHit(lines_.size());
    for (std::size_t l = 0; l < lines_.size(); ++l)
        lineHit[l] = contains(lines_[l].decoder, low) || contains(lines_[l].name, low);
    std::array<char, 5> kindHit{};
    // kindHit covers kinds 0 to 4, and a row's kind is looked up modulo 5.
    for (std::size_t k = 0; k < kindHit.size(); ++k)
        kindHit[k] = contains(kindText(static_cast<FrameKind>(k)), low);
    std::array<signed char, 128> flagsHit;
    flagsHit.fill(-1);
    // Flags below 128 are tested once and remembered, with -1 meaning not tested yet; larger
    // combinations are tested each time.
    auto flagsMatch = [&](std::uint16_t flags) {
        if (flags >= flagsHit.size())
            return contains(flagsText(flags), low);
        if (flagsHit[flags] < 0)
            flagsHit[flags] = contains(flagsText(flags), low) ? 1 : 0;
        return flagsHit[flags] != 0;
    };
    // A value's text depends on the value, the format and the word length
    // alone: for short words each value is looked at once per line and
    // kind (an address or a data word).
    struct ValueHits {
        int format = kHex;
        int bits = 8;
        std::vector<signed char> known; // by value: -1 not looked at yet
    };
    std::vector<ValueHits> valueHits(2 * lines_.size());
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        for (int address = 0; address < 2; ++address) {
            ValueHits& v = valueHits[2 * l + static_cast<std::size_t>(address)];
            v.format = format == kLineFormat ? lines_[l].format : format;
            v.bits = address != 0 ? 7 : lines_[l].bits;
            // Word lengths from 1 to 12 bits get a table of 2^bits entries, 4096 at most;
            // framework lines get none.
            if (!isProtocolLine_[l] && v.bits >= 1 && v.bits <= 12)
                v.known.assign(std::size_t{1} << v.bits, -1);
        }
    }
    auto valueMatch = [&](std::size_t l, const Frame& f) {
        ValueHits& v = valueHits[2 * l + (f.kind == FrameKind::Address ? 1 : 0)];
        // Values outside the table are formatted and tested each time.
        if (f.value >= v.known.size())
            return contains(valueText(f.value, v.format, v.bits), low);
        signed char& k = v.known[f.value];
        if (k < 0)
            k = contains(valueText(f.value, v.format, v.bits), low) ? 1 : 0;
        return k != 0;
    };
    // Sample numbers are digits only; times digits, signs, a point and a unit.
    const bool sampleMayMatch = low.find_first_not_of("0123456789") == std::string::npos;
    const bool timeMayMatch = low.find_first_not_of("0123456789.+-nums") == std::string::npos;
    // Room for the ten digits of any 32-bit start.
    char digits[16];
    for (std::size_t r = 0; r < size(); ++r) {
        // The stop flag is read every 65536 rows, starting at row 0.
        if ((r & 0xFFFF) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            break;
        const LineFrame& at = order_[r];
        if (isProtocolLine_[at.line]) {
            // A framework row matches on its decoder or line name, or on any of its kind, flags,
            // value, sample or time texts.
            if (lineHit[at.line] || protocolRowHit(r, low, format))
                rows.push_back(static_cast<std::uint32_t>(r));
            continue;
        }
        const Frame& f = frames_[at.line][at.frame];
        // The cheapest tests come first, and each later one runs only while no earlier one has
        // matched.
        bool hit = lineHit[at.line] || kindHit[static_cast<std::size_t>(f.kind) % kindHit.size()] ||
                   flagsMatch(f.flags);
        if (!hit && sampleMayMatch) {
            const auto end = std::to_chars(digits, digits + sizeof digits, f.start).ptr;
            hit = contains(std::string_view(digits, static_cast<std::size_t>(end - digits)), low);
        }
        if (!hit && (f.kind == FrameKind::Address || f.kind == FrameKind::Data))
            hit = valueMatch(at.line, f);
        // The row's time text is formatted only when the needle could be part of one.
        if (!hit && timeMayMatch)
            hit = contains(text(r, kTimeColumn, format), low);
        if (hit)
            rows.push_back(static_cast<std::uint32_t>(r));
    }
    return rows;
}

bool PacketTable::protocolRowHit(std::size_t row, std::string_view low, int format) const
{
    // Decoder and line names are tested through lineHit before this runs.
    for (const int column : {kKindColumn, kFlagsColumn, kValueColumn, kSampleColumn, kTimeColumn})
        if (contains(text(row, column, format), low))
            return true;
    return false;
}

// The titles hold no comma or quote, so the header is written unquoted. Rows must be indexes below
// size(). Writing stops at the first stream failure, and the result is the stream's state.
bool writePacketCsv(std::ostream& out, const PacketTable& table, const std::vector<std::uint32_t>* rows,
                    int format)
{
    for (int c = 0; c < kPacketColumns; ++c)
        out << (c == 0 ? "" : ",") << packetColumnTitle(c);
    out << '\n';
    const std::size_t n = rows != nullptr ? rows->size() : table.size();
    for (std::size_t i = 0; i < n && out; ++i) {
        const std::size_t r = rows != nullptr ? (*rows)[i] : i;
        for (int c = 0; c < kPacketColumns; ++c) {
            if (c != 0)
                out << ',';
            writeCsvField(out, table.text(r, c, format));
        }
        out << '\n';
    }
    return static_cast<bool>(out);
}

} // namespace nx::decoders
