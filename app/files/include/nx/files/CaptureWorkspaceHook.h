#pragma once
// How the workspace set-up travels in a capture file: the workspace code
// turns a document's set-up into bytes and back; the capture file stores
// them as an opaque block beside the samples.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CNXDoc;

namespace nx::files {

struct CaptureWorkspaceHook {
    // Before a save, on the user-interface thread: the bytes to store (empty: none).
    std::function<std::vector<std::uint8_t>(CNXDoc&)> save;
    // After an open, on the user-interface thread, before the capture is
    // shown: applies the stored bytes. False with *error set when they cannot
    // be applied; the capture is shown all the same.
    std::function<bool(CNXDoc&, std::span<const std::uint8_t>, std::string* error)> load;
};

} // namespace nx::files
