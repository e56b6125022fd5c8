/*
 * Reads lines from a file opened with fopen through one buffer of 2*maxLine+2 bytes. next searches
 * the buffered bytes for LF. When none is found it calls fill, which moves the unread tail to the
 * front and reads more behind it. A returned view points into the buffer, so a later fill can
 * overwrite it. At end of file a last line without LF is still returned.
 */
#include "LineReader.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace nx::files {

LineReader::LineReader(std::size_t maxLine)
    : maxLine_(maxLine), buf_(new char[2 * maxLine + 2]), capacity_(2 * maxLine + 2)
{
}

LineReader::~LineReader()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

bool LineReader::open(const std::filesystem::path& path)
{
    std::error_code ec;
    // A directory is rejected with its own message before fopen is tried.
    if (std::filesystem::is_directory(path, ec)) {
        error_ = "is a directory";
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : size;
    return true;
}

// Moves what is left to the front and reads more behind it.
bool LineReader::fill()
{
    if (eof_)
        return false;
    // Compacting shifts every offset into the buffer by begin_; next rebases its scan position by
    // that same distance.
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const std::size_t n = std::fread(buf_.get() + end_, 1, capacity_ - end_, file_);
    end_ += n;
    if (n == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

LineReader::Result LineReader::next(std::string_view& line)
{
    if (file_ == nullptr)
        return Result::Failed;
    // Bytes before scanned were already searched for LF, so after a refill only the new bytes are
    // searched.
    std::size_t scanned = begin_;
    for (;;) {
        const void* lf = std::memchr(buf_.get() + scanned, '\n', end_ - scanned);
        if (lf != nullptr) {
            const std::size_t at = static_cast<const char*>(lf) - buf_.get();
            std::size_t len = at - begin_;
            if (len > 0 && buf_[at - 1] == '\r')
                --len;
            if (len > maxLine_)
                return Result::TooLong;
            line = std::string_view(buf_.get() + begin_, len);
            begin_ = at + 1;
            return Result::Line;
        }
        // A line within the limit plus its CR takes at most maxLine+1 bytes, so more pending bytes
        // without a LF are too long. With maxLine 4, "abcd\r" still waits for its LF, but six
        // bytes do not.
        if (end_ - begin_ > maxLine_ + 1)
            return Result::TooLong;
        scanned = end_;
        const std::size_t kept = begin_;
        if (!fill()) {
            // fill returns false both at end of file and on a read error; ferror tells them apart.
            if (std::ferror(file_)) {
                error_ = std::strerror(errno);
                return Result::Failed;
            }
            if (end_ == begin_)
                return Result::End;
            // A last line without a line end.
            std::size_t len = end_ - begin_;
            if (len > 0 && buf_[begin_ + len - 1] == '\r')
                --len;
            if (len > maxLine_)
                return Result::TooLong;
            line = std::string_view(buf_.get() + begin_, len);
            begin_ = end_;
            return Result::Line;
        }
        scanned -= kept; // the buffer moved to the front
    }
}

} // namespace nx::files
