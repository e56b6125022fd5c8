#pragma once
// Little-endian packed fields of the workspace file, one at a time.
#include "nx/files/WorkspaceFile.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace nx::files::detail {

class FieldWriter {
public:
    explicit FieldWriter(std::size_t expectedSize) { out_.reserve(expectedSize); }

    template <typename T>
    void put(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                  std::conditional_t<sizeof(T) == 2, std::uint16_t,
                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        const U bits = std::bit_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }

    template <typename T, std::size_t N>
    void put(const std::array<T, N>& values)
    {
        for (const T& v : values)
            put(v);
    }

    void text(std::u16string_view s)
    {
        for (char16_t unit : encodeTextField(s))
            put(static_cast<std::uint16_t>(unit));
    }

    // The common name the layout uses for both directions.
    template <typename T>
    void field(const T& value) { put(value); }
    void field(const std::u16string& s) { text(s); }

    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Where a FieldReader takes its bytes from: memory or an open file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes left, as far as is known before reading them.
    virtual std::uint64_t remaining() const = 0;
    // Exactly n bytes, or false (the source then counts as ended).
    virtual bool read(unsigned char* out, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t remaining() const override { return bytes_.size() - pos_; }
    bool read(unsigned char* out, std::size_t n) override
    {
        if (remaining() < n)
            return false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Reads fields in order. A field that the rest of the input does not hold
// is not read: it keeps its value, and every later read finds the end too.
class FieldReader {
public:
    explicit FieldReader(ByteSource& source) : source_(source) {}

    std::uint64_t remaining() const { return ended_ ? 0 : source_.remaining(); }
    bool ended() const { return ended_; }

    template <typename T>
    void get(T& value)
    {
        static_assert(std::is_arithmetic_v<T>);
        unsigned char raw[sizeof(T)];
        if (!take(raw, sizeof(T)))
            return;
        value = fromBytes<T>(raw);
    }

    // An array read as one field: all of it or nothing.
    template <typename T, std::size_t N>
    void get(std::array<T, N>& values)
    {
        takeArray(values);
    }

    void text(std::u16string& s)
    {
        std::array<std::uint16_t, kTextFieldUnits> raw{};
        if (!takeArray(raw))
            return;
        std::array<char16_t, kTextFieldUnits> units{};
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(raw[i]);
        s = decodeTextField(units);
    }

    // The common name the layout uses for both directions.
    template <typename T>
    void field(T& value) { get(value); }
    void field(std::u16string& s) { text(s); }

    // Up to `max` of the bytes left, as they are.
    std::string rest(std::uint64_t max)
    {
        const std::uint64_t n = remaining() < max ? remaining() : max;
        std::string out(static_cast<std::size_t>(n), '\0');
        if (n != 0 && !take(reinterpret_cast<unsigned char*>(out.data()), out.size()))
            out.clear();
        return out;
    }

    // A count: 0 when the input ends before it.
    std::uint32_t count()
    {
        std::uint32_t n = 0;
        get(n);
        return n;
    }

private:
    template <typename T>
    static T fromBytes(const unsigned char* raw)
    {
        using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                  std::conditional_t<sizeof(T) == 2, std::uint16_t,
                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(static_cast<U>(raw[i]) << (8 * i));
        return std::bit_cast<T>(bits);
    }

    template <typename T, std::size_t N>
    bool takeArray(std::array<T, N>& values)
    {
        unsigned char raw[sizeof(T) * N];
        if (!take(raw, sizeof raw))
            return false;
        for (std::size_t i = 0; i < N; ++i)
            values[i] = fromBytes<T>(raw + i * sizeof(T));
        return true;
    }

    bool take(unsigned char* out, std::size_t n)
    {
        if (ended_ || source_.remaining() < n || !source_.read(out, n)) {
            ended_ = true;
            return false;
        }
        return true;
    }

    ByteSource& source_;
    bool ended_ = false;
};

} // namespace nx::files::detail
