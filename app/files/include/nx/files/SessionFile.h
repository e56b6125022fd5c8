#pragma once
// Session files (.sr), the capture exchange format of the open-source
// analyzer tools: a zip archive holding
//   "version"    the text "2";
//   "metadata"   INI text; section [device 1] names the sample entries
//                (capturefile=logic-1), the channels (total probes=N,
//                probe1=NAME ...), the rate (samplerate=10 MHz) and the
//                bytes a sample (unitsize=N);
//   "logic-1-1", "logic-1-2", ...  the raw samples, little-endian, unitsize
//                bytes each, bit k of a sample being probe k+1.
//
// Written with unit size 4: the capture's 32-bit words as they are, so probe
// k+1 is channel k (A0, B0, A1, B1, ...), named as in the set-up, in chunks
// of 4 MiB. An external clock writes no rate.
//
// Read: unit sizes 1 to 8. A probe whose name is a channel's name or label
// (A0..B15, any case) goes to that channel, the other named probes to the
// free channels in channel order; probes past the 32 channels are left out
// with a warning. The rate: one of the list's when the file's is one (within
// a millionth); else the slowest rate at least as fast, each file sample
// repeated to keep its time; else (too fast, or too deep) sample for sample
// at the nearest rate, with a warning. The trigger sample is 0.
//
// Reading is bounded: entry sizes and counts are checked before anything is
// allocated, every entry is read to its end and checked by its CRC, a chunk
// must hold whole samples, and names from the archive only ever name entries
// inside it, never a file.
#include "nx/files/LoadControl.h"

#include <nx/acquisition/CaptureRecord.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nx::files {

inline constexpr std::uint64_t kSessionChunkBytes = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kMaxSessionMetadataBytes = std::uint64_t{1} << 20;
inline constexpr std::uint32_t kMaxSessionChunks = 65536;

struct SessionInput {
    const CaptureRecord* capture = nullptr;                // a capture without samples writes no chunk
    const std::array<std::u16string, 32>* names = nullptr; // channel names; labels when null or empty
    LoadControl* control = nullptr;                        // optional progress and cancel
};

// Writes the archive (through a temporary file, so a failed or cancelled
// write leaves what was there). False with the reason (or kLoadCancelled)
// in *error.
bool writeSessionFile(const std::filesystem::path& path, const SessionInput& in, std::string* error = nullptr);

struct SessionRead {
    bool ok = false;
    std::string error;
    CaptureRecord capture;
    std::vector<std::string> warnings;
};

SessionRead readSessionFile(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                            LoadControl* control = nullptr);

// True when the first bytes are those of a zip archive.
bool looksLikeZip(std::string_view firstBytes);

// The rate as the format writes it: whole hertz in the largest unit that
// keeps it whole ("10 MHz", "12500 kHz", "781250 Hz").
std::string sessionRateText(double hertz);
// Hertz of a rate text ("10 MHz", "1.5GHz", "250 kHz", "2000"); none when
// it is not a positive number with an optional Hz, kHz, MHz or GHz.
std::optional<double> parseSessionRate(std::string_view text);

} // namespace nx::files
