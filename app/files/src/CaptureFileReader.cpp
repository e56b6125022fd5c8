#include "nx/files/CaptureFile.h"

#include "Crc32.h"

#include <nx/acquisition/SettingsTables.h>

#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace nx::files {
namespace {

std::uint32_t getU32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t getU64(const std::uint8_t* p)
{
    return getU32(p) | std::uint64_t{getU32(p + 4)} << 32;
}

struct Failure {
    std::string message;
};

// Reads the file front to back, never past its end.
class Input {
public:
    ~Input()
    {
        if (f_)
            std::fclose(f_);
    }
    std::optional<Failure> open(const std::filesystem::path& path)
    {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            return Failure{"cannot open: is a directory"};
        f_ = std::fopen(path.c_str(), "rb");
        if (!f_)
            return Failure{std::string("cannot open: ") + std::strerror(errno)};
        const auto size = std::filesystem::file_size(path, ec);
        if (ec)
            return Failure{"cannot open: " + ec.message()};
        left_ = size;
        return std::nullopt;
    }
    std::uint64_t left() const { return left_; }
    std::uint64_t done() const { return done_; }
    // Reads exactly n bytes; a failure when the file holds fewer.
    std::optional<Failure> read(void* to, std::uint64_t n, const char* what)
    {
        if (n > left_)
            return Failure{std::string("the file ends inside ") + what};
        if (n != 0 && std::fread(to, 1, n, f_) != n)
            return Failure{std::string("cannot read ") + what + (std::ferror(f_) ? std::string(": ") + std::strerror(errno) : "")};
        left_ -= n;
        done_ += n;
        return std::nullopt;
    }
    std::optional<Failure> skip(std::uint64_t n, const char* what)
    {
        if (n > left_)
            return Failure{std::string("the file ends inside ") + what};
        if (fseeko(f_, static_cast<off_t>(n), SEEK_CUR) != 0)
            return Failure{std::string("cannot read ") + what};
        left_ -= n;
        done_ += n;
        return std::nullopt;
    }

private:
    std::FILE* f_ = nullptr;
    std::uint64_t left_ = 0;
    std::uint64_t done_ = 0;
};

struct Info {
    std::uint32_t rateIndex = 0;
    std::uint32_t triggerSample = 0;
    std::uint32_t count = 0;
    SampleEncoding encoding = SampleEncoding::Stored;
    std::uint32_t chunkWords = 0;
};

std::optional<Failure> parseInfo(const std::vector<std::uint8_t>& p, Info& info)
{
    if (p.size() < 20)
        return Failure{"the INFO section is too short"};
    info.rateIndex = getU32(&p[0]);
    info.triggerSample = getU32(&p[4]);
    info.count = getU32(&p[8]);
    const std::uint32_t encoding = getU32(&p[12]);
    info.chunkWords = getU32(&p[16]);
    if (info.rateIndex >= static_cast<std::uint32_t>(kRateCount))
        return Failure{"unknown rate index " + std::to_string(info.rateIndex)};
    if (info.count > kMaxCaptureSamples)
        return Failure{std::to_string(info.count) + " samples, more than the deepest capture"};
    if (encoding > 1)
        return Failure{"unknown sample encoding " + std::to_string(encoding)};
    info.encoding = static_cast<SampleEncoding>(encoding);
    if (info.chunkWords == 0 || info.chunkWords > kCaptureChunkWords)
        return Failure{"chunk size " + std::to_string(info.chunkWords) + " out of range"};
    return std::nullopt;
}

std::optional<Failure> readSamples(Input& in, std::uint64_t length, const Info& info, std::uint32_t* words,
                                   LoadControl* control)
{
    const std::uint64_t end = in.left() - length;
    std::unique_ptr<std::uint8_t[]> packed;
    std::size_t packedMax = std::size_t{info.chunkWords} * 4;
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(nullptr, ZSTD_freeDCtx);
    if (info.encoding == SampleEncoding::Zstd) {
        packedMax = ZSTD_compressBound(packedMax);
        packed.reset(new (std::nothrow) std::uint8_t[packedMax]);
        dctx.reset(ZSTD_createDCtx());
        if (!packed || !dctx)
            return Failure{"not enough memory"};
    }
    std::uint32_t done = 0;
    std::uint64_t chunk = 0;
    while (done < info.count) {
        if (control && control->cancelled())
            return Failure{kLoadCancelled};
        const std::string where = "chunk " + std::to_string(chunk);
        std::uint8_t head[12];
        if (in.left() - end < sizeof head)
            return Failure{"the samples end inside " + where};
        if (auto f = in.read(head, sizeof head, "the samples"))
            return f;
        const std::uint32_t n = getU32(head);
        const std::uint32_t stored = getU32(head + 4);
        const std::uint32_t crc = getU32(head + 8);
        if (n == 0 || n > info.chunkWords || n > info.count - done)
            return Failure{where + " holds " + std::to_string(n) + " words, which does not fit the sample count"};
        const std::size_t raw = std::size_t{n} * 4;
        if ((info.encoding == SampleEncoding::Stored && stored != raw) || stored > packedMax)
            return Failure{where + " has an impossible size"};
        if (stored > in.left() - end)
            return Failure{"the samples end inside " + where};
        std::uint8_t* to = info.encoding == SampleEncoding::Stored ? reinterpret_cast<std::uint8_t*>(words + done)
                                                                   : packed.get();
        if (auto f = in.read(to, stored, "the samples"))
            return f;
        if (crc32(to, stored) != crc)
            return Failure{where + " is damaged (CRC mismatch)"};
        if (info.encoding == SampleEncoding::Zstd) {
            const std::size_t r = ZSTD_decompressDCtx(dctx.get(), words + done, raw, to, stored);
            if (ZSTD_isError(r) || r != raw)
                return Failure{where + " does not unpack to its " + std::to_string(n) + " words"};
            std::uint32_t* w = words + done; // the changes back to levels
            for (std::uint32_t i = 1; i < n; ++i)
                w[i] ^= w[i - 1];
        }
        done += n;
        ++chunk;
        if (control)
            control->bytesDone.store(in.done(), std::memory_order_relaxed);
    }
    if (in.left() != end)
        return Failure{"the samples section holds more than its samples"};
    return std::nullopt;
}

std::optional<Failure> readAll(Input& in, CaptureFileContent& out, LoadControl* control)
{
    std::uint8_t head[16];
    if (in.left() < sizeof head || in.read(head, sizeof head, "the header"))
        return Failure{"not a capture file (too short)"};
    if (!isCaptureFile({reinterpret_cast<const char*>(head), 8}))
        return Failure{"not a capture file"};
    if (getU32(head + 8) != kCaptureFormatVersion)
        return Failure{"format version " + std::to_string(getU32(head + 8)) + " is not one this program reads"};

    std::optional<Info> info;
    bool samplesRead = false;
    std::shared_ptr<std::uint32_t[]> words;
    for (;;) {
        std::uint8_t sh[16];
        if (auto f = in.read(sh, sizeof sh, "a section header"))
            return Failure{f->message + " (no END section)"};
        const std::string tag(reinterpret_cast<const char*>(sh), 4);
        const std::uint32_t crc = getU32(sh + 4);
        const std::uint64_t length = getU64(sh + 8);
        if (length > in.left())
            return Failure{"section " + tag + " is longer than the rest of the file"};
        if (tag == "END ")
            break;
        if (tag == "INFO" || tag == "WKSP") {
            if ((tag == "INFO" && info) || (tag == "WKSP" && out.hasWorkspace))
                return Failure{"two " + tag + " sections"};
            if (tag == "INFO" && length > 4096)
                return Failure{"the INFO section is too long"};
            if (tag == "WKSP" && length > kMaxWorkspaceBytes)
                return Failure{"the workspace section is too long"};
            std::vector<std::uint8_t> payload(length);
            if (auto f = in.read(payload.data(), length, tag.c_str()))
                return f;
            if (crc32(payload.data(), payload.size()) != crc)
                return Failure{"section " + tag + " is damaged (CRC mismatch)"};
            if (tag == "INFO") {
                info.emplace();
                if (auto f = parseInfo(payload, *info))
                    return f;
            } else {
                out.workspace = std::move(payload);
                out.hasWorkspace = true;
            }
        } else if (tag == "SMPL") {
            if (!info)
                return Failure{"the samples come before the INFO section"};
            if (samplesRead)
                return Failure{"two SMPL sections"};
            if (info->encoding == SampleEncoding::Stored && length < std::uint64_t{info->count} * 4)
                return Failure{"the samples section is shorter than its " + std::to_string(info->count) + " samples"};
            if (info->count != 0) {
                words.reset(new (std::nothrow) std::uint32_t[info->count]);
                if (!words)
                    return Failure{"not enough memory for " + std::to_string(info->count) + " samples"};
                if (auto f = readSamples(in, length, *info, words.get(), control))
                    return f;
            } else if (auto f = in.skip(length, "the samples")) {
                return f;
            }
            samplesRead = true;
        } else if (auto f = in.skip(length, "an unknown section")) {
            return f;
        }
    }
    if (!info)
        return Failure{"the file has no INFO section"};
    if (!samplesRead)
        return Failure{"the file has no SMPL section"};
    CaptureRecord& c = out.capture;
    c.rateIndex = static_cast<std::int32_t>(info->rateIndex);
    c.triggerSample = info->triggerSample;
    c.sampleCount = info->count;
    c.valid = info->count != 0 ? 1 : 0;
    c.samples = std::move(words);
    return std::nullopt;
}

} // namespace

bool isCaptureFile(std::span<const char> firstBytes)
{
    return firstBytes.size() >= 8 && std::memcmp(firstBytes.data(), kCaptureMagic, 8) == 0;
}

CaptureFileContent readCaptureFile(const std::filesystem::path& path, LoadControl* control)
{
    CaptureFileContent out;
    Input in;
    auto failed = in.open(path);
    if (!failed) {
        if (control) {
            control->totalBytes.store(in.left());
            control->bytesDone.store(0);
        }
        failed = readAll(in, out, control);
    }
    if (failed) {
        out = CaptureFileContent{};
        out.error = failed->message;
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace nx::files
