#pragma once
// The declarations of a value change dump: timescale, variables, and the
// comments this program writes (rate and trigger sample); then which
// channel each bit of each variable goes to.
#include "VcdTokens.h"

#include "nx/files/VcdImport.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nx::files {

struct VcdVar {
    std::string id;
    std::string ref;
    bool real = false;         // real, string and event variables carry no levels
    int size = 1;
    int msb = 0, lsb = 0;      // bit indexes of the name; ranged when `ranged`
    bool ranged = false;
    std::vector<int> channel;  // per bit, counted from the value's right end; -1: none
};

struct VcdHeader {
    std::vector<VcdVar> vars;
    std::unordered_map<std::string, std::vector<int>> varsOfId;
    long double unitSeconds = 1e-9L;
    bool timescaleSeen = false;
    int rateIndex = -1;        // from "$comment rate <label> $end"
    long long trigger = -1;    // from "$comment trigger sample N $end"
};

inline constexpr std::size_t kMaxVcdVars = 65536;
inline constexpr int kMaxVcdVectorBits = 4096;

// Reads up to and including "$enddefinitions $end". An error text
// ("line N: ...") when the declarations are faulty.
std::optional<std::string> readVcdHeader(VcdTokens& tokens, VcdHeader& header);

// Gives every bit a channel (see VcdImport.h) and lists the mapping.
void mapVcdSignals(VcdHeader& header, const std::array<std::u16string, 32>& channelNames,
                   std::vector<VcdSignalMapping>& signals, std::vector<std::string>& warnings);

} // namespace nx::files
