#include "nx/decoders/PacketTable.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/decode/list_settings.h>
#include <nx/view/formats.h>

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

namespace nx::decoders {

namespace {

using namespace nx::decode;

std::string utf8(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

bool usableLine(const PacketLine& l)
{
    return std::visit([](const auto& s) { return usable(s); }, l.settings);
}

Frames decodeLine(const PacketLine& l, Samples samples, const volatile std::int32_t* cancel)
{
    const DecodeControl control{cancel};
    if (const auto* s = std::get_if<I2cSettings>(&l.settings))
        return decodeI2c(samples, *s, control);
    if (const auto* s = std::get_if<UartSettings>(&l.settings))
        return decodeUart(samples, *s, control);
    return decodeSpi(samples, std::get<SpiSettings>(l.settings), control);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

void writeField(std::ostream& out, const std::string& field)
{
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

} // namespace

PacketLines packetLines(const DecoderSettings& st, std::int32_t rateIndex)
{
    PacketLines out;
    const auto rate = static_cast<unsigned>(rateIndex);
    const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
    auto add = [&](PacketLine line) {
        if (usableLine(line)) {
            out.lines.push_back(std::move(line));
            return;
        }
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
            const auto cs = static_cast<std::uint16_t>(s.csUsed != 0 ? s.csChannel : 32);
            add({role, "SPI", utf8(mosi ? s.mosiName : s.misoName), s.dataFormat, s.frameLengthIndex + 4,
                 spiSettings(s.csActiveHigh, cs, static_cast<std::uint16_t>(s.clockChannel),
                             static_cast<std::uint16_t>(mosi ? s.mosiChannel : s.misoChannel), s.spiMode,
                             s.frameLengthIndex, s.transModeIndex)});
        }
    }
    return out;
}

const char* packetColumnTitle(int column)
{
    static constexpr const char* kTitles[kPacketColumns] = {"Time", "Sample", "Decoder", "Line",
                                                            "Kind", "Value", "Flags"};
    return column >= 0 && column < kPacketColumns ? kTitles[column] : "";
}

std::shared_ptr<const PacketTable> PacketTable::decode(std::span<const std::uint32_t> samples,
                                                       std::int32_t rateIndex, std::uint32_t triggerSample,
                                                       std::vector<PacketLine> lines,
                                                       const volatile std::int32_t* cancel)
{
    auto table = std::make_shared<PacketTable>();
    table->rateIndex_ = rateIndex;
    table->triggerSample_ = triggerSample;
    table->lines_ = std::move(lines);
    std::vector<const Frames*> byLine;
    table->frames_.reserve(table->lines_.size());
    for (const PacketLine& l : table->lines_) {
        table->frames_.push_back(usableLine(l) ? decodeLine(l, samples, cancel) : Frames{});
        byLine.push_back(&table->frames_.back());
    }
    table->order_ = mergeLines(byLine);
    return table;
}

const Frame& PacketTable::frame(std::size_t row) const
{
    const LineFrame& at = order_[row];
    return frames_[at.line][at.frame];
}

std::string PacketTable::text(std::size_t row, int column, int format) const
{
    const Frame& f = frame(row);
    switch (column) {
    case kTimeColumn: {
        const auto rate = static_cast<unsigned>(rateIndex_);
        if (isExternalClock(rate))
            return {};
        const double samples = static_cast<double>(f.start) - static_cast<double>(triggerSample_);
        return FormatSignedTime(samples * samplePeriod(rate));
    }
    case kSampleColumn: return std::to_string(f.start);
    case kDecoderColumn: return line(row).decoder;
    case kLineColumn: return line(row).name;
    case kKindColumn: return kindText(f.kind);
    case kValueColumn:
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
    for (std::size_t k = 0; k < kindHit.size(); ++k)
        kindHit[k] = contains(kindText(static_cast<FrameKind>(k)), low);
    std::array<signed char, 128> flagsHit;
    flagsHit.fill(-1);
    auto flagsMatch = [&](std::uint16_t flags) {
        if (flags >= flagsHit.size())
            return contains(flagsText(flags), low);
        if (flagsHit[flags] < 0)
            flagsHit[flags] = contains(flagsText(flags), low) ? 1 : 0;
        return flagsHit[flags] != 0;
    };
    // Sample numbers are digits only; times digits, signs, a point and a unit.
    const bool sampleMayMatch = low.find_first_not_of("0123456789") == std::string::npos;
    const bool timeMayMatch = low.find_first_not_of("0123456789.+-nums") == std::string::npos;
    char digits[16];
    for (std::size_t r = 0; r < size(); ++r) {
        if ((r & 0xFFFF) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            break;
        const LineFrame& at = order_[r];
        const Frame& f = frames_[at.line][at.frame];
        bool hit = lineHit[at.line] || kindHit[static_cast<std::size_t>(f.kind) % kindHit.size()] ||
                   flagsMatch(f.flags);
        if (!hit && sampleMayMatch) {
            const auto end = std::to_chars(digits, digits + sizeof digits, f.start).ptr;
            hit = contains(std::string_view(digits, static_cast<std::size_t>(end - digits)), low);
        }
        if (!hit && (f.kind == FrameKind::Address || f.kind == FrameKind::Data))
            hit = contains(text(r, kValueColumn, format), low);
        if (!hit && timeMayMatch)
            hit = contains(text(r, kTimeColumn, format), low);
        if (hit)
            rows.push_back(static_cast<std::uint32_t>(r));
    }
    return rows;
}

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
            writeField(out, table.text(r, c, format));
        }
        out << '\n';
    }
    return static_cast<bool>(out);
}

} // namespace nx::decoders
