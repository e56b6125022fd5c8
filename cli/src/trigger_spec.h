#pragma once
// Reading of the --trigger argument.
#include "options.h"

#include <string>

namespace nx::cli {

// Parses rise:CH, fall:CH, edge:CH, data:MASK=VALUE, delay:MASK=VALUE,SAMPLES,
// data-edge:MASK=VALUE,CH,rise|fall|edge, advance:... (advance_spec.h) or
// immediate. On failure returns false with a message in *error.
bool parseTriggerSpec(const std::string& text, TriggerSpec& spec, std::string* error);

// A number in the trigger value format (1010b, 1Fh, decimal), refusing text
// that is not one or does not fit in 32 bits.
bool parseValue(const std::string& text, std::uint32_t& value);

} // namespace nx::cli
