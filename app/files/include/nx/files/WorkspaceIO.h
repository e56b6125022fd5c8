#pragma once
// Reading and writing whole workspace files.
//
// Reading never leaves a record half changed: the file is read into a copy
// and the copy replaces the caller's record only when the read succeeded.
// A file that ends early keeps, for every field it no longer holds, the value
// the caller's record had, and a count it no longer holds counts as 0. A
// count of records that the rest of the file cannot hold refuses the file
// before anything is allocated for it.
//
// Writing goes to a temporary file beside the target, which replaces the
// target only after the whole file was written and flushed: a failed save
// leaves the previous file as it was.
#include "nx/files/WorkspaceFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace nx::files {

enum class WorkspaceRead {
    Read,         // the record holds the file (a short file: as far as it goes)
    CannotOpen,   // the file cannot be opened or read
    WrongHeader,  // not a workspace file of this version
    CountTooLarge // a count larger than what the rest of the file can hold
};

struct WorkspaceReadResult {
    WorkspaceRead status = WorkspaceRead::CannotOpen;
    bool complete = false; // the file held every field (it may hold more after them)
    bool extensionDamaged = false; // an extension block was there but could not be read: left out
};

// True when the name ends in ".wnx", in any case.
bool hasWorkspaceExtension(const std::filesystem::path& path);

// Decodes a workspace held in memory into `file` (see above).
WorkspaceReadResult decodeWorkspace(std::string_view bytes, WorkspaceFile& file);
// Reads the file at `path` into `file` (see above). No extension check.
WorkspaceReadResult readWorkspaceFile(const std::filesystem::path& path, WorkspaceFile& file);

// The bytes of the file; texts longer than 63 code units are cut.
std::string encodeWorkspace(const WorkspaceFile& file);
// Writes the file at `path` (see above). False with the system's text for
// the error in *systemError (when given).
bool writeWorkspaceFile(const std::filesystem::path& path, const WorkspaceFile& file,
                        std::string* systemError = nullptr);

} // namespace nx::files
