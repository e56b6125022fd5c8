#pragma once
// A file written sequentially through one fixed buffer, so that exports of
// any size stream to disk without holding the file in memory.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nx::files {

class BufferedFile {
public:
    static constexpr std::size_t kBufferSize = 1u << 20;

    BufferedFile() = default;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    ~BufferedFile(); // closes without reporting; call close() to learn the outcome

    // Creates (or truncates) the file for writing. False, with error() set, on failure.
    bool create(const std::filesystem::path& path);

    // Room for at least n more bytes at the returned pointer (n <= kBufferSize);
    // commit(n) then makes them part of the file.
    char* reserve(std::size_t n)
    {
        if (size_ + n > kBufferSize)
            flush();
        return buf_.get() + size_;
    }
    void commit(std::size_t n) { size_ += n; }

    void write(std::string_view s)
    {
        if (s.size() > kBufferSize) {
            flush();
            writeRaw(s.data(), s.size());
            return;
        }
        std::memcpy(reserve(s.size()), s.data(), s.size());
        commit(s.size());
    }

    // Writes out what is buffered. Once a write failed, later writes are dropped.
    void flush();
    // Flushes and closes; false when any write or the close failed.
    bool close();

    // Creates `path`, lets `body` write it and closes it. On failure returns
    // false with the system's text for the error in *systemError (when given)
    // and discards a file whose writing failed part-way.
    static bool writeWhole(const std::filesystem::path& path, const std::function<void(BufferedFile&)>& body,
                           std::string* systemError);

    // Removes a file left half-written, when it is a regular file (never a
    // device, pipe or link target).
    static void discard(const std::filesystem::path& path);

    bool failed() const { return errorCode_ != 0; }
    // The system's text for the first error, empty when none.
    std::string error() const;

private:
    void writeRaw(const char* data, std::size_t n);

    int fd_ = -1;
    int errorCode_ = 0;
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
};

} // namespace nx::files
