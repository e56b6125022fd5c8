#pragma once
// The CSV of `nxcli decode`: every frame of every decoder line in time order,
// under the header "Start,End,Decoder,Kind,Value,Flags".
#include "decode_spec.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace nx::cli {

// Decodes `samples` (sample period in seconds, for UART) with every spec and
// writes the CSV. False, with a message, when a UART cannot be decoded at
// this sample period (an external clock, or fewer than two samples a bit).
bool writeDecodedCsv(std::ostream& out, std::span<const std::uint32_t> samples,
                     double samplePeriod, const std::vector<DecoderSpec>& specs, std::string& error);

} // namespace nx::cli
