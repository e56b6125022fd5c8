#pragma once
// The decoded-packet table: every frame of the switched-on decoder lines in
// one time order, with the text of each of its columns. No widgets: the
// pane shows it through a table model, and its CSV export writes the very
// texts the pane shows.
#include "nx/decoders/DecoderLineInfo.h"
#include "nx/decoders/DecoderSettings.h"

#include <nx/decode/decoders.h>
#include <nx/decode/merge.h>
#include <nx/protocols/frame.h>
#include <nx/protocols/instance.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nx::decoders {

// One decoder line whose frames the table lists: a line of the I2C, UART
// or SPI decoder, or an instance of a protocol of the decoder framework
// (then decoder and name are the instance's name).
struct PacketLine {
    DecoderRole role = DecoderRole::None;
    std::string decoder; // "I2C", "UART", "SPI", or the instance's name
    std::string name;    // the band's label, UTF-8
    int format = nx::decode::kHex; // the decoder's own value format
    int bits = 8;                  // word length
    std::variant<nx::decode::I2cSettings, nx::decode::UartSettings, nx::decode::SpiSettings, nx::protocols::Instance>
        settings;

    bool operator==(const PacketLine&) const = default;
};

// The lines of the switched-on decoders in table order (I2C, UART RXD,
// UART TXD, SPI MOSI, SPI MISO), decoded as the bands decode them for a
// capture at `rateIndex`. A line that cannot be decoded (a UART on an
// external clock or with bits under two samples) is left out and named in
// `problems`.
struct PacketLines {
    std::vector<PacketLine> lines;
    std::vector<std::string> problems;
};
PacketLines packetLines(const DecoderSettings& settings, std::int32_t rateIndex);

enum PacketColumn : int { kTimeColumn, kSampleColumn, kDecoderColumn, kLineColumn, kKindColumn, kValueColumn,
                          kFlagsColumn, kPacketColumns };

// "Time", "Sample", "Decoder", "Line", "Kind", "Value", "Flags".
const char* packetColumnTitle(int column);

// Value formats of the table: the line's own, or one for every line.
inline constexpr int kLineFormat = -1;

class PacketTable {
public:
    // Decodes the capture with every line. A set cancel flag stops the
    // decoding; the table then holds what was found so far.
    static std::shared_ptr<const PacketTable> decode(std::span<const std::uint32_t> samples,
                                                     std::int32_t rateIndex, std::uint32_t triggerSample,
                                                     std::vector<PacketLine> lines,
                                                     const volatile std::int32_t* cancel = nullptr);

    std::size_t size() const { return order_.size(); }
    const std::vector<PacketLine>& lines() const { return lines_; }
    // Rows of the I2C, UART and SPI lines only (not isProtocolRow).
    const nx::decode::Frame& frame(std::size_t row) const;
    // Rows of the framework's lines only (isProtocolRow).
    const nx::protocols::Frame& protocolFrame(std::size_t row) const;
    const PacketLine& line(std::size_t row) const { return lines_[order_[row].line]; }
    bool isProtocolRow(std::size_t row) const { return isProtocolLine_[order_[row].line] != 0; }
    std::uint32_t start(std::size_t row) const;
    std::uint32_t end(std::size_t row) const;
    // The frame has a flag that reports a fault (NACK, a parity, CRC or
    // framing error, a frame cut short), shown in red.
    bool trouble(std::size_t row) const;
    // Why lines of the framework could not decode this capture.
    const std::vector<std::string>& problems() const { return problems_; }

    // The text of a cell. Times are signed, relative to the trigger sample;
    // on an external clock there is no time. Conditions have no value.
    std::string text(std::size_t row, int column, int format = kLineFormat) const;

    // The rows any of whose texts contains `needle` (ASCII letters in any
    // case), in table order; every row for an empty needle. A set `stop`
    // ends the search early with the rows found so far.
    std::vector<std::uint32_t> find(std::string_view needle, int format = kLineFormat,
                                    const std::atomic<bool>* stop = nullptr) const;

private:
    bool protocolRowHit(std::size_t row, std::string_view lowNeedle, int format) const;

    std::vector<PacketLine> lines_;
    std::vector<nx::decode::Frames> frames_;
    std::vector<nx::protocols::Frames> protocolFrames_; // by line; empty for the I2C, UART and SPI lines
    std::vector<char> isProtocolLine_;
    std::vector<std::string> problems_;
    nx::decode::LineFrames order_;
    std::int32_t rateIndex_ = 0;
    std::uint32_t triggerSample_ = 0;
};

// One CSV field, quoted when it holds a comma, a quote or a line break.
void writeCsvField(std::ostream& out, const std::string& field);

// The table as CSV: the header, then the given rows (all when null), each
// field quoted when it holds a comma, a quote or a line break.
bool writePacketCsv(std::ostream& out, const PacketTable& table, const std::vector<std::uint32_t>* rows,
                    int format = kLineFormat);

} // namespace nx::decoders
