#pragma once
// Names of capture files written one after another, after the time of the
// capture (local time, to the millisecond):
//     capture-2026-12-15T15-04-05.123.nxc
// A name already taken moves the time on by 1 ms until it is free. Keeping
// the K newest deletes only files of exactly this pattern.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nx::history {

std::string seriesFileName(std::chrono::system_clock::time_point time);

// Whether `name` (a file name without folder) is one of seriesFileName's.
bool isSeriesFileName(std::string_view name);

// The time a series file name carries (local time); nothing for another name.
std::optional<std::chrono::system_clock::time_point> seriesTime(std::string_view name);

// The first name from `time` on, 1 ms at a time, that no file in `folder`
// has (nor any of `alsoTaken`, names about to be written).
std::filesystem::path freeSeriesPath(const std::filesystem::path& folder, std::chrono::system_clock::time_point time,
                                     const std::vector<std::string>& alsoTaken = {});

// The series files in `folder`, oldest (by the time in the name) first.
std::vector<std::filesystem::path> seriesFiles(const std::filesystem::path& folder);

// Deletes the series files in `folder` beyond the `keep` newest; returns the
// paths it could not delete.
std::vector<std::filesystem::path> keepNewest(const std::filesystem::path& folder, std::size_t keep);

} // namespace nx::history
