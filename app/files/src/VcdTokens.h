#pragma once
// Splits a value change dump into its whitespace-separated words, reading
// through one fixed buffer; words longer than the limit are refused.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nx::files {

class VcdTokens {
public:
    enum class Result { Word, End, TooLong, Failed };
    static constexpr std::size_t kMaxWord = 4096;

    VcdTokens();
    ~VcdTokens();
    VcdTokens(const VcdTokens&) = delete;
    VcdTokens& operator=(const VcdTokens&) = delete;

    // False with error() set when the file cannot be opened.
    bool open(const std::filesystem::path& path);
    // Back to the start of the file, for a second walk.
    bool rewind();
    // The next word (valid until the next call).
    Result next(std::string_view& word);

    std::uint64_t size() const { return size_; }
    std::uint64_t offset() const { return consumed_ + begin_; }
    std::uint64_t line() const { return line_; }
    std::string error() const { return error_; }

private:
    bool fill();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0; // bytes before buf_[0]
    std::uint64_t line_ = 1;
    std::uint64_t size_ = 0;
    bool eof_ = false;
    std::string error_;
};

} // namespace nx::files
