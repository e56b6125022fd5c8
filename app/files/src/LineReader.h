#pragma once
// Reads a text file line by line through one fixed buffer. A line is handed
// out without its LF (and without a CR before it); lines longer than the
// limit are reported as such instead of being read.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nx::files {

class LineReader {
public:
    enum class Result { Line, End, TooLong, Failed };

    LineReader(std::size_t maxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False with error() set when the file cannot be opened.
    bool open(const std::filesystem::path& path);
    // The next line in `line` (valid until the next call).
    Result next(std::string_view& line);
    // Bytes in the file (0 when unknown).
    std::uintmax_t size() const { return size_; }
    std::string error() const { return error_; }

private:
    bool fill();

    std::FILE* file_ = nullptr;
    std::size_t maxLine_;
    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uintmax_t size_ = 0;
    std::string error_;
};

} // namespace nx::files
