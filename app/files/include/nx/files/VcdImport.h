#pragma once
// Reads a Value Change Dump, written by this program or by another tool,
// into a capture.
//
// Signals: every one-bit variable is one signal, every vector of n bits is n
// signals named ref[i]. A signal whose name is a channel's name (as the
// dump writes it) or a channel's label (A0..B15, any case) goes to that
// channel; the others take the free channels in list order (A0..A15,
// B0..B15); signals beyond the 32 channels are left out with a warning.
// Levels x, z and the like read 0.
//
// Time: the rate is the one a "$comment rate <label> $end" names (this
// program writes it); otherwise the slowest rate of the list whose period is
// no longer than the finest spacing of the change times (their greatest
// common divisor), so that no two changes share a sample; a slower rate is
// taken when the capture would be deeper than the deepest capture. Sample 0
// is the first time stamp; the capture runs to the last time stamp (one
// sample further when values change there). The trigger sample is the one
// "$comment trigger sample N $end" gives, else 0.
//
// Bounded: words of at most 4 KiB, at most 65536 variables and signals,
// vectors of at most 4096 bits, time stamps that never go back and fit 64
// bits. Any fault is an error naming the line.
#include "nx/files/LoadControl.h"

#include <nx/acquisition/CaptureRecord.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace nx::files {

struct VcdSignalMapping {
    std::string name; // as the dump names it (ref, or ref[i] for a bit of a vector)
    int channel = -1; // -1: left out
    bool byName = false;
};

struct VcdImport {
    bool ok = false;
    std::string error;
    CaptureRecord capture;
    std::vector<VcdSignalMapping> signals;
    std::vector<std::string> warnings;
};

// True when the first bytes of a file look like a value change dump (its
// first word is a declaration keyword such as $date, $version, $timescale,
// $scope, $var or $comment).
bool looksLikeVcd(std::string_view firstBytes);

VcdImport readVcd(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                  LoadControl* control = nullptr);

} // namespace nx::files
