/*
 * Reads a capture file: a 16-byte header, then tagged sections up to END. INFO gives the sample
 * count and layout, WKSP is kept as raw bytes, and SMPL holds the samples in chunks. Input tracks
 * how many bytes remain, so every length is checked against the file before anything is read or
 * allocated for it. readAll walks the sections, while readSamples reads chunks on the calling
 * thread and lets ChunkWorkers check and unpack them into one shared word array through a ring of
 * slots. readCaptureFile returns either the full content or only an error message.
 */
#include "nx/files/CaptureFile.h"

#include "ChunkWorkers.h"
#include "Crc32.h"

#include <nx/acquisition/SampleWordPool.h>
#include <nx/acquisition/SettingsTables.h>

#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace nx::files {
namespace {

std::uint32_t getU32(const std::uint8_t* p)
{
    // p[3] is widened before the shift because, as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would not fit.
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
        // fopen can succeed on a directory, so a directory is refused first.
        if (std::filesystem::is_directory(path, ec))
            return Failure{"cannot open: is a directory"};
        f_ = std::fopen(path.c_str(), "rb");
        if (!f_)
            return Failure{std::string("cannot open: ") + std::strerror(errno)};
        // left_ starts at the file size, and every later length is measured against it.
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
        // Checked before fread, so a short file reports that it ends inside something rather than
        // a read error.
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
        // Seeking past the end does not fail, so the check against left_ above is what catches a
        // skip beyond the file.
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
    // The section holds five little-endian words; any bytes after the first 20 are ignored.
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
    // chunkWords bounds every chunk read later and sets the size of each zstd buffer.
    if (info.chunkWords == 0 || info.chunkWords > kCaptureChunkWords)
        return Failure{"chunk size " + std::to_string(info.chunkWords) + " out of range"};
    return std::nullopt;
}

// One chunk read from the file, checked and unpacked by a worker while
// this thread reads the next ones.
struct InChunk {
    std::uint64_t index = 0;
    // Points into the shared sample array; with Stored encoding, the chunk's bytes are read
    // straight there.
    std::uint32_t* words = nullptr; // where its words go
    std::uint32_t count = 0;
    // Points either at words (Stored) or at packed (Zstd); storedBytes and crc come from the chunk
    // header.
    const std::uint8_t* stored = nullptr;
    std::uint32_t storedBytes = 0;
    std::uint32_t crc = 0;
    std::unique_ptr<std::uint8_t[]> packed; // the zstd frame as read
    std::optional<Failure> failure;
};

using DCtx = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

void unpack(InChunk& c, DCtx& dctx, SampleEncoding encoding)
{
    const auto where = [&c] { return "chunk " + std::to_string(c.index); };
    // The CRC covers the bytes as stored; with Stored encoding they already sit in place, so this
    // check is the only step.
    if (crc32(c.stored, c.storedBytes) != c.crc) {
        c.failure = Failure{where() + " is damaged (CRC mismatch)"};
        return;
    }
    if (encoding != SampleEncoding::Zstd)
        return;
    // Each worker has one context, made on its first zstd chunk and reused for the rest.
    if (!dctx)
        dctx.reset(ZSTD_createDCtx());
    if (!dctx) {
        c.failure = Failure{"not enough memory"};
        return;
    }
    const std::size_t raw = std::size_t{c.count} * 4;
    const std::size_t r = ZSTD_decompressDCtx(dctx.get(), c.words, raw, c.stored, c.storedBytes);
    // Any result other than exactly count * 4 bytes is refused, so a frame cannot leave words
    // unfilled.
    if (ZSTD_isError(r) || r != raw) {
        c.failure = Failure{where() + " does not unpack to its " + std::to_string(c.count) + " words"};
        return;
    }
    std::uint32_t* w = c.words; // the changes back to levels
    // Each stored word is the XOR with the word before it, and a running XOR restores the levels:
    // 5, 0, 0, 3 becomes 5, 5, 5, 6.
    for (std::uint32_t i = 1; i < c.count; ++i)
        w[i] ^= w[i - 1];
}

// Reads the chunks in order on this thread and hands each to a worker to
// check and unpack. Faults are reported as a reader going chunk by chunk
// would: a fault in a chunk the workers found comes before any fault this
// thread finds further on.
std::optional<Failure> readSamples(Input& in, std::uint64_t length, const Info& info, std::uint32_t* words,
                                   LoadControl* control)
{
    // This is the value left() will have once the section is consumed; readAll checked that length
    // <= left(), so it does not wrap.
    const std::uint64_t end = in.left() - length;
    // Room for the largest chunk as stored: the raw words, or zstd's worst case for them.
    std::size_t packedMax = std::size_t{info.chunkWords} * 4;
    if (info.encoding == SampleEncoding::Zstd)
        packedMax = ZSTD_compressBound(packedMax);
    std::vector<InChunk> slots;
    std::vector<DCtx> dctxs;
    ChunkWorkers workers([&](std::size_t slot, std::size_t worker) {
        unpack(slots[slot], dctxs[worker], info.encoding);
    });
    slots.resize(workers.slots());
    for (std::size_t i = 0; i < workers.workers(); ++i)
        dctxs.emplace_back(nullptr, ZSTD_freeDCtx);

    std::uint64_t chunk = 0;   // chunks read and handed on
    std::uint64_t checked = 0; // chunks whose unpacking was looked at
    // Waits for chunks in order and returns the first one a worker failed; chunks already settled
    // are not looked at again.
    const auto settle = [&](std::uint64_t upTo) -> std::optional<Failure> {
        for (; checked < upTo; ++checked) {
            workers.wait(checked % slots.size());
            if (auto& f = slots[checked % slots.size()].failure)
                return std::move(f);
        }
        return std::nullopt;
    };
    // A fault found on this thread is reported only after every chunk already handed on has proved
    // sound.
    const auto fail = [&](Failure f) -> std::optional<Failure> {
        if (auto earlier = settle(chunk))
            return earlier;
        return f;
    };

    std::uint32_t done = 0;
    while (done < info.count) {
        if (control && control->cancelled())
            return Failure{kLoadCancelled};
        const std::string where = "chunk " + std::to_string(chunk);
        std::uint8_t head[12];
        // in.left() - end is what remains of this section, so a chunk cannot read into the next
        // section.
        if (in.left() - end < sizeof head)
            return fail({"the samples end inside " + where});
        if (auto f = in.read(head, sizeof head, "the samples"))
            return fail(*f);
        const std::uint32_t n = getU32(head);
        const std::uint32_t stored = getU32(head + 4);
        const std::uint32_t crc = getU32(head + 8);
        // With count 10 and 8 words done, a chunk of 3 words is refused; n == 0 would never
        // advance done.
        if (n == 0 || n > info.chunkWords || n > info.count - done)
            return fail({where + " holds " + std::to_string(n) + " words, which does not fit the sample count"});
        const std::size_t raw = std::size_t{n} * 4;
        // The stored > packedMax check keeps the read inside the slot's packed buffer.
        if ((info.encoding == SampleEncoding::Stored && stored != raw) || stored > packedMax)
            return fail({where + " has an impossible size"});
        if (stored > in.left() - end)
            return fail({"the samples end inside " + where});
        // With 4 slots, chunk 4 reuses slot 0, so chunk 0 must be finished first: settle(1).
        if (chunk >= slots.size()) {
            if (auto f = settle(chunk - slots.size() + 1))
                return f;
        }
        InChunk& c = slots[chunk % slots.size()];
        c.index = chunk;
        c.words = words + done;
        c.count = n;
        c.storedBytes = stored;
        c.crc = crc;
        c.failure.reset();
        std::uint8_t* to = reinterpret_cast<std::uint8_t*>(words + done);
        if (info.encoding == SampleEncoding::Zstd) {
            // Each slot's buffer is allocated once, at packedMax, and reused for later chunks.
            if (!c.packed)
                c.packed.reset(new (std::nothrow) std::uint8_t[packedMax]);
            if (!c.packed)
                return fail({"not enough memory"});
            to = c.packed.get();
        }
        // With Stored encoding the words land in place; with Zstd the frame goes to the buffer,
        // and a worker unpacks it into words + done.
        if (auto f = in.read(to, stored, "the samples"))
            return fail(*f);
        c.stored = to;
        workers.post(chunk % slots.size());
        done += n;
        ++chunk;
        if (control)
            control->bytesDone.store(in.done(), std::memory_order_relaxed);
    }
    if (auto f = settle(chunk))
        return f;
    // Bytes left over between the last chunk and the end of the section are refused.
    if (in.left() != end)
        return Failure{"the samples section holds more than its samples"};
    return std::nullopt;
}

std::optional<Failure> readAll(Input& in, CaptureFileContent& out, LoadControl* control)
{
    std::uint8_t head[16];
    // read returns a Failure when it fails, so either condition means the file is shorter than the
    // header.
    if (in.left() < sizeof head || in.read(head, sizeof head, "the header"))
        return Failure{"not a capture file (too short)"};
    if (!isCaptureFile({reinterpret_cast<const char*>(head), 8}))
        return Failure{"not a capture file"};
    // The 4 bytes after the version are not looked at.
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
        // Checked once here, so each read or skip of this section below stays inside the file.
        if (length > in.left())
            return Failure{"section " + tag + " is longer than the rest of the file"};
        if (tag == "END ")
            break;
        if (tag == "INFO" || tag == "WKSP") {
            if ((tag == "INFO" && info) || (tag == "WKSP" && out.hasWorkspace))
                return Failure{"two " + tag + " sections"};
            // The caps are checked before payload is allocated, so a huge length in a damaged
            // header costs no memory.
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
            // readSamples needs the count, encoding and chunk size, so INFO has to come first.
            if (!info)
                return Failure{"the samples come before the INFO section"};
            if (samplesRead)
                return Failure{"two SMPL sections"};
            // With Stored encoding the section must hold count * 4 bytes; checking this before
            // allocating refuses a truncated file without reserving memory for its samples.
            if (info->encoding == SampleEncoding::Stored && length < std::uint64_t{info->count} * 4)
                return Failure{"the samples section is shorter than its " + std::to_string(info->count) + " samples"};
            if (info->count != 0) {
                // On huge pages where the system allows it: a deep capture
                // then costs a few hundred page faults instead of 65536. The
                // pool is the file's own, so the array goes back to the
                // system when the capture is dropped.
                words = std::make_shared<SampleWordPool>()->allocate(info->count);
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
    // Reaching END is not enough: the file must also have held an INFO and a SMPL section.
    if (!info)
        return Failure{"the file has no INFO section"};
    if (!samplesRead)
        return Failure{"the file has no SMPL section"};
    CaptureRecord& c = out.capture;
    c.rateIndex = static_cast<std::int32_t>(info->rateIndex);
    c.triggerSample = info->triggerSample;
    c.sampleCount = info->count;
    // valid is 1 exactly when there are samples.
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
            // Progress is measured in file bytes; readSamples updates bytesDone after each chunk.
            control->totalBytes.store(in.left());
            control->bytesDone.store(0);
        }
        failed = readAll(in, out, control);
    }
    if (failed) {
        // The content is reset, so a failed read returns nothing it had already read, such as the
        // workspace bytes, and keeps only the message.
        out = CaptureFileContent{};
        out.error = failed->message;
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace nx::files
