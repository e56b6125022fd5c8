#pragma once
// A zstd frame built without looking for repeats, for the busy chunks of a
// capture: each block of up to 128 KiB goes in as one repeated byte, as it
// is, or as Huffman-coded bytes, whichever is smallest; a code table sent
// with one block serves the blocks after it while it still fits them. Any
// zstd decoder reads it as it reads a frame of the library's own.
//
// Where a capture changes on most samples the repeats are short and rare,
// and a general compressor spends most of its time looking for them; this
// takes a fraction of that time for a somewhat larger frame. The capture
// file writer tries both on a sample of each chunk and keeps this one only
// where it costs little room.
#include <cstddef>
#include <functional>

namespace nx::files {

// The most a frame of `size` bytes takes, with the room the writer needs.
std::size_t literalFrameBound(std::size_t size);

// Writes the frame of src[0, size) to dst and returns its size, or 0 when
// `capacity` is below literalFrameBound(size).
std::size_t packLiteralFrame(const void* src, std::size_t size, void* dst, std::size_t capacity);

// The same for bytes made a block at a time: block(from, n) returns where
// bytes [from, from + n) of the frame's content are, kLiteralBlockBytes of
// them (fewer for the last), valid until the next call.
inline constexpr std::size_t kLiteralBlockBytes = 128 * 1024;
using LiteralBlocks = std::function<const void*(std::size_t from, std::size_t n)>;
std::size_t packLiteralFrame(const LiteralBlocks& block, std::size_t size, void* dst, std::size_t capacity);

} // namespace nx::files
