/*
 * Reads a file through one fixed buffer and returns its whitespace-separated words as views into
 * that buffer. next skips white space while counting newlines, then scans a word. Whenever the
 * scan reaches the buffer's end, it calls fill to slide the unread bytes to the front and read
 * more. A view lasts only until the next call, because fill moves the bytes under it.
 */
#include "VcdTokens.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace nx::files {
namespace {

// 1 MiB. It must stay above kMaxWord, so that a word at the limit still fits once fill has moved
// it to the front.
constexpr std::size_t kBuffer = std::size_t{1} << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

} // namespace

VcdTokens::VcdTokens() : buf_(new char[kBuffer]) {}

VcdTokens::~VcdTokens()
{
    if (file_)
        std::fclose(file_);
}

bool VcdTokens::open(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error_ = "is a directory";
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error_ = std::strerror(errno);
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : size;
    return true;
}

bool VcdTokens::rewind()
{
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0)
        return false;
    begin_ = end_ = 0;
    consumed_ = 0;
    line_ = 1;
    eof_ = false;
    return true;
}

bool VcdTokens::fill()
{
    if (eof_)
        return false;
    // Keeps the bytes from begin_ on, which may be a half-scanned word. consumed_ takes the
    // dropped count so offset() stays exact.
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    consumed_ += begin_;
    end_ -= begin_;
    begin_ = 0;
    const std::size_t n = std::fread(buf_.get() + end_, 1, kBuffer - end_, file_);
    end_ += n;
    if (n == 0) {
        eof_ = true;
        if (std::ferror(file_))
            error_ = std::strerror(errno);
        return false;
    }
    return true;
}

VcdTokens::Result VcdTokens::next(std::string_view& word)
{
    if (!file_)
        return Result::Failed;
    // Skip white space.
    for (;;) {
        while (begin_ < end_ && isSpace(buf_[begin_])) {
            if (buf_[begin_] == '\n')
                ++line_;
            ++begin_;
        }
        if (begin_ < end_)
            break;
        // End only when fill met the file's end without a read error.
        if (!fill())
            return error_.empty() ? Result::End : Result::Failed;
    }
    std::size_t i = begin_;
    for (;;) {
        while (i < end_ && !isSpace(buf_[i]))
            ++i;
        if (i - begin_ > kMaxWord)
            return Result::TooLong;
        if (i < end_)
            break;
        // fill resets begin_ to 0, so the scanned length is saved here and i is rebuilt from it.
        const std::size_t at = i - begin_;
        if (!fill()) {
            if (!error_.empty())
                return Result::Failed;
            i = begin_ + at;
            break; // the last word ends with the file
        }
        i = begin_ + at;
    }
    word = std::string_view(buf_.get() + begin_, i - begin_);
    begin_ = i;
    return Result::Word;
}

} // namespace nx::files
