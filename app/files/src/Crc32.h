#pragma once
// CRC-32 (the polynomial of zip and PNG), for checking file sections.
#include <cstddef>
#include <cstdint>

namespace nx::files {

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

} // namespace nx::files
