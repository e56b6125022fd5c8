#pragma once
// The CSVs of `nxcli decode`. Both list every frame of every decoder line in
// time order, from the same table the Decoded Packets pane shows:
//   the frame list, "Start,End,Decoder,Kind,Value,Flags" (sample numbers,
//   the line's name as Decoder, hex values);
//   with --table, the pane's own CSV (see nx::decoders::writePacketCsv).
#include "decode_spec.h"

#include <nx/decoders/PacketTable.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace nx::cli {

// The lines of the command line's decoders, named "I2C", "UART A2",
// "SPI MOSI", "SPI MISO". False, with a message, when a UART cannot be
// decoded at this sample period (an external clock, or fewer than two
// samples a bit).
bool specLines(const std::vector<DecoderSpec>& specs, double samplePeriod,
               std::vector<nx::decoders::PacketLine>& lines, std::string& error);

// The frame list of a decoded table: the given rows (all when null).
bool writeFrameCsv(std::ostream& out, const nx::decoders::PacketTable& table,
                   const std::vector<std::uint32_t>* rows = nullptr);

// Decodes `samples` (sample period in seconds, for UART) with every spec and
// writes the frame list; false as specLines is.
bool writeDecodedCsv(std::ostream& out, std::span<const std::uint32_t> samples,
                     double samplePeriod, const std::vector<DecoderSpec>& specs, std::string& error);

} // namespace nx::cli
