#pragma once
// For readers that take a path: the fuzz input as an anonymous in-memory
// file, named through /proc/self/fd. Closes the file when it goes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("nx-fuzz-input", 0))
    {
        for (std::size_t at = 0; fd_ >= 0 && at < size;) {
            const ssize_t n = write(fd_, data + at, size - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
    }
    ~InputFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};
