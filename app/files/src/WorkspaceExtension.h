#pragma once
// The extension block of a workspace file: what this program keeps beyond
// the fields of the original layout, after its last field. A reader of the
// original layout stops before it; this one reads it when it is there.
//
//   "NXEXT" 0x00, version (u16, 1)
//   records until the end: tag (4 ASCII bytes), payload length (u32), payload
//   "DECO": decoder count (u32), then per decoder: on (u8), colour (u32),
//           text length (u16), text (UTF-8)
// Records with an unknown tag are skipped by their length.
#include "nx/files/WorkspaceFile.h"

#include <string>
#include <string_view>

namespace nx::files::detail {

bool hasExtension(const WorkspaceFile& f);
// The block, to be appended after the last field; empty when there is nothing to keep.
std::string encodeExtension(const WorkspaceFile& f);
// Reads the block from `bytes` (all that follows the last field) into `f`.
// Bytes that do not start with the block's mark are ignored, as readers of
// the original layout ignore them. False when the block is damaged; `f`
// then keeps no decoders from it.
bool decodeExtension(std::string_view bytes, WorkspaceFile& f);

} // namespace nx::files::detail
