/*
 * Replaces a file's contents by writing the new bytes to a newly created hidden file in the same
 * folder, flushing it and renaming it over the target, so the target holds either its old or its
 * new contents. A symbolic link is followed, so the file it points to is replaced and the link
 * stays. On any failure the temporary file is removed and the errno text goes to systemError when
 * one is given.
 */
#include "nx/files/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace nx::files {
namespace {

std::string systemText(int code)
{
    char buf[512];
    return ::strerror_r(code, buf, sizeof buf); // GNU form: returns the text
}

// The file to replace: through a symbolic link, the file it points to.
std::filesystem::path resolvedTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
        return path;
    // When the link cannot be resolved the path itself is used, and the rename then replaces the
    // link.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

// Creates a new file with a name no other file has, beside `target`.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary, int& error)
{
    // The temporary file sits in the target's folder because rename only moves a name within one
    // file system.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        // 48 random bits as 12 hex digits, so "data.csv" gets a name such as
        // ".data.csv.00a1b2c3d4e5".
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        temporary = folder / ("." + target.filename().string() + suffix);
        // O_EXCL makes the open fail on any existing name, so a collision only retries with a new
        // suffix. Any other error ends the search, and 100 collisions report EEXIST.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

bool writeAll(int fd, std::string_view bytes, int& error)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop resumes after them; an interrupted
        // write is retried, and a write of zero bytes is reported as ENOSPC.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool replaceFileContents(const std::filesystem::path& path, std::string_view bytes, std::string* systemError)
{
    const std::filesystem::path target = resolvedTarget(path);
    std::filesystem::path temporary;
    int error = 0;
    const int fd = createTemporary(target, temporary, error);
    if (fd < 0) {
        if (systemError)
            *systemError = systemText(error);
        return false;
    }

    bool ok = true;
    struct stat existing {};
    // When stat fails, as for a missing target, the new file keeps the mode from open. Otherwise
    // the permission bits, including setuid, setgid and sticky, are copied, and a failing fchmod
    // is ignored.
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            ok = false; // a folder, device or pipe is not replaced by a file
            error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        } else {
            ::fchmod(fd, existing.st_mode & 07777);
        }
    }
    ok = ok && writeAll(fd, bytes, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // The close still runs after an earlier failure, but its error is recorded only when nothing
    // failed before, so the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        if (systemError)
            *systemError = systemText(error);
        return false;
    }
    // Make the new name itself durable; a failure here loses nothing.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace nx::files
