/*
 * Builds, recognizes and parses time-stamped capture file names, and lists, picks and prunes such
 * files in a folder. The name is the only record of a file's time: seriesFiles sorts by it and
 * seriesTime reads it back. freeSeriesPath and keepNewest build on these.
 */
#include "nx/history/SeriesNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace nx::history {

std::string seriesFileName(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Times before the epoch round down, so millis stays within 0..999. For example, ms -1500
    // gives seconds -2 and millis 500.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
    std::tm local{};
    // localtime_r uses the machine's time zone, and the name carries no zone.
    localtime_r(&seconds, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "capture-%04d-%02d-%02dT%02d-%02d-%02d.%03d.nxc", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buf;
}

bool isSeriesFileName(std::string_view name)
{
    // capture-DDDD-DD-DDTDD-DD-DD.DDD.nxc, D a digit.
    static constexpr std::string_view form = "capture-####-##-##T##-##-##.###.nxc";
    if (name.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        // A '#' in the form needs a digit; every other character must match exactly, so a name
        // ending in .NXC is refused.
        if (form[i] == '#' ? !digit : name[i] != form[i])
            return false;
    }
    return true;
}

std::optional<std::chrono::system_clock::time_point> seriesTime(std::string_view name)
{
    if (!isSeriesFileName(name))
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        int v = 0;
        for (std::size_t i = 0; i < digits; ++i)
            v = v * 10 + (name[at + i] - '0');
        return v;
    };
    std::tm local{};
    // The offsets follow the form: year at 8, month at 13, day at 16, hour at 19, minute at 22,
    // second at 25 and milliseconds at 28.
    local.tm_year = number(8, 4) - 1900;
    local.tm_mon = number(13, 2) - 1;
    local.tm_mday = number(16, 2);
    local.tm_hour = number(19, 2);
    local.tm_min = number(22, 2);
    local.tm_sec = number(25, 2);
    // A value of -1 lets mktime decide whether daylight saving applied at that local time.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime normalizes out-of-range fields, so a name that passes the digit check but has month
    // 13 still gives a time.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(number(28, 3));
}

std::filesystem::path freeSeriesPath(const std::filesystem::path& folder, std::chrono::system_clock::time_point time,
                                     const std::vector<std::string>& alsoTaken)
{
    for (;; time += std::chrono::milliseconds(1)) {
        const std::string name = seriesFileName(time);
        std::error_code ec;
        const std::filesystem::path path = folder / name;
        // symlink_status makes any link count as taken, even one that points nowhere.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            continue;
        if (std::find(alsoTaken.begin(), alsoTaken.end(), name) != alsoTaken.end())
            continue;
        return path;
    }
}

std::vector<std::filesystem::path> seriesFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // An error opening or reading the folder ends the listing with the files found so far; a
    // missing folder gives none.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isSeriesFileName(name) && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    // The fixed-width time in the name sorts as text.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::vector<std::filesystem::path> keepNewest(const std::filesystem::path& folder, std::size_t keep)
{
    std::vector<std::filesystem::path> failed;
    const auto files = seriesFiles(folder);
    if (files.size() <= keep)
        return failed;
    // files is oldest first, so the first size minus keep files are deleted: with 12 files and
    // keep 5, indexes 0 to 6 go.
    for (std::size_t i = 0; i < files.size() - keep; ++i) {
        std::error_code ec;
        // remove returns false for a file that is already gone, and such a file is also reported
        // as not deleted.
        if (!std::filesystem::remove(files[i], ec) || ec)
            failed.push_back(files[i]);
    }
    return failed;
}

} // namespace nx::history
