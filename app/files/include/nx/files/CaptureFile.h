#pragma once
// The capture file: one capture (its sample words, rate, trigger sample) and,
// alongside, the workspace set-up as an opaque block that the workspace code
// writes and reads. Little-endian throughout:
//
//   "NXCAPTUR" (8 bytes), u32 format version (1), u32 flags (0)
//   sections, each: 4-byte tag, u32 CRC-32 of the payload, u64 payload length
//     "INFO" u32 rate index, u32 trigger sample, u32 sample count,
//            u32 encoding (0 stored, 1 zstd), u32 words per chunk
//     "WKSP" the workspace bytes (optional, at most kMaxWorkspaceBytes)
//     "SMPL" the samples in chunks (CRC field 0): u32 words, u32 stored bytes,
//            u32 CRC-32 of the stored bytes, then the stored bytes: the words
//            as they are in memory, or one zstd frame of the chunk's first
//            word followed by each word XOR the word before it
//     "END " empty; the file ends here
//   Sections with other tags are skipped, so later versions can add some.
//
// Reading is bounded: every length is checked against what is left of the
// file and against the format's limits before anything is allocated, each
// chunk is checked by its CRC and its size, and any fault is an error that
// says what is wrong; nothing is read out of bounds.
#include "nx/files/LoadControl.h"

#include <nx/acquisition/CaptureRecord.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace nx::files {

inline constexpr char kCaptureMagic[8] = {'N', 'X', 'C', 'A', 'P', 'T', 'U', 'R'};
inline constexpr std::uint32_t kCaptureFormatVersion = 1;
inline constexpr std::uint32_t kCaptureChunkWords = 1u << 20;          // 4 MiB per chunk in memory
inline constexpr std::uint64_t kMaxWorkspaceBytes = std::uint64_t{64} << 20;
inline constexpr std::uint32_t kMaxCaptureSamples = 67108352;          // the deepest capture

enum class SampleEncoding : std::uint32_t { Stored = 0, Zstd = 1 };

struct CaptureFileInput {
    const CaptureRecord* capture = nullptr;      // a capture without samples writes a count of 0
    std::span<const std::uint8_t> workspace{};   // empty: no workspace section
    SampleEncoding encoding = SampleEncoding::Zstd;
    LoadControl* control = nullptr;              // optional progress (bytes of samples) and cancel
};

// Writes the file; a file whose writing failed or was cancelled is removed.
// False with the system's text for the error (or kLoadCancelled) in *error.
bool writeCaptureFile(const std::filesystem::path& path, const CaptureFileInput& in, std::string* error = nullptr);

struct CaptureFileContent {
    bool ok = false;
    std::string error;                   // what is wrong with the file when !ok
    CaptureRecord capture;               // valid when the file holds samples
    std::vector<std::uint8_t> workspace; // the workspace section's bytes (may be empty)
    bool hasWorkspace = false;
};

// True when the file starts with the capture file's magic.
bool isCaptureFile(std::span<const char> firstBytes);

CaptureFileContent readCaptureFile(const std::filesystem::path& path, LoadControl* control = nullptr);

} // namespace nx::files
