/*
 * Writes a file through a fixed buffer onto a POSIX descriptor and keeps the first errno it meets.
 * create opens and truncates the file, flush hands the buffer to writeRaw, and close flushes and
 * reports whether every step succeeded. writeWhole runs create, then the caller's body, then
 * close, and removes the file when close fails.
 */
#include "nx/files/BufferedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nx::files {

BufferedFile::~BufferedFile()
{
    // Destroying the object without calling close() drops whatever is still buffered, along with
    // any error.
    if (fd_ >= 0)
        ::close(fd_);
}

bool BufferedFile::create(const std::filesystem::path& path)
{
    // Mode 0666 is reduced by the process umask, and O_TRUNC empties an existing file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        errorCode_ = errno;
        return false;
    }
    buf_ = std::make_unique<char[]>(kBufferSize);
    size_ = 0;
    errorCode_ = 0;
    return true;
}

void BufferedFile::writeRaw(const char* data, std::size_t n)
{
    // Loops over partial writes; once errorCode_ is set, no further bytes are written, so the
    // first error is the one that gets reported.
    while (n > 0 && errorCode_ == 0 && fd_ >= 0) {
        const ssize_t w = ::write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            errorCode_ = errno;
            return;
        }
        if (w == 0) { // nothing accepted: treat as a full device
            errorCode_ = ENOSPC;
            return;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void BufferedFile::flush()
{
    if (size_ > 0)
        writeRaw(buf_.get(), size_);
    // The buffer is emptied even when writeRaw failed; the error stays in errorCode_.
    size_ = 0;
}

bool BufferedFile::close()
{
    if (fd_ < 0)
        return errorCode_ == 0;
    flush();
    // An error from close is kept only when no earlier error was recorded.
    if (::close(fd_) != 0 && errorCode_ == 0)
        errorCode_ = errno;
    fd_ = -1;
    return errorCode_ == 0;
}

bool BufferedFile::writeWhole(const std::filesystem::path& path, const std::function<void(BufferedFile&)>& body,
                              std::string* systemError)
{
    BufferedFile out;
    if (!out.create(path)) {
        if (systemError)
            *systemError = out.error();
        return false;
    }
    body(out);
    if (!out.close()) {
        if (systemError)
            *systemError = out.error();
        // The created file may hold part of the data, so it is removed; after a failed create,
        // nothing is removed.
        discard(path);
        return false;
    }
    return true;
}

void BufferedFile::discard(const std::filesystem::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so only a regular file at path is removed, never a
    // link or the file it points to.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

std::string BufferedFile::error() const
{
    // The text is empty when no error was recorded.
    if (errorCode_ == 0)
        return {};
    char buf[1024];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = ::strerror_r(errorCode_, buf, sizeof buf);
    return text;
}

} // namespace nx::files
