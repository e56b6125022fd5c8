#include "nx/files/CaptureFile.h"

#include "CaptureLiteralFrame.h"
#include "ChunkWorkers.h"
#include "Crc32.h"

#include "nx/files/BufferedFile.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace nx::files {

static_assert(std::endian::native == std::endian::little, "sample words are stored as they are in memory");

namespace {

// zstd at level 1 over the changes from word to word: logic captures are
// mostly long runs of equal words, so this keeps a deep capture to a small
// fraction of its size at several hundred MB/s.
constexpr int kZstdLevel = 1;

void putU32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putU64(std::vector<std::uint8_t>& b, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> sectionHeader(const char tag[4], std::uint32_t crc, std::uint64_t length)
{
    std::vector<std::uint8_t> b(tag, tag + 4);
    putU32(b, crc);
    putU64(b, length);
    return b;
}

class Writer {
public:
    explicit Writer(std::FILE* f) : f_(f) {}

    bool put(const void* data, std::size_t n)
    {
        if (!failed() && n != 0 && std::fwrite(data, 1, n, f_) != n)
            errno_ = errno ? errno : EIO;
        return !failed();
    }
    bool put(const std::vector<std::uint8_t>& b) { return put(b.data(), b.size()); }
    bool section(const char tag[4], const std::vector<std::uint8_t>& payload)
    {
        return put(sectionHeader(tag, crc32(payload.data(), payload.size()), payload.size())) && put(payload);
    }
    long long tell()
    {
        const long long at = ftello(f_);
        if (at < 0)
            errno_ = errno;
        return at;
    }
    bool seek(long long at)
    {
        if (!failed() && fseeko(f_, at, SEEK_SET) != 0)
            errno_ = errno;
        return !failed();
    }
    void fail(int e) { errno_ = e; }
    bool failed() const { return errno_ != 0; }
    int error() const { return errno_; }

private:
    std::FILE* f_;
    int errno_ = 0;
};

// One chunk on its way to the file: packed by a worker, then written by
// the caller's thread in chunk order.
struct OutChunk {
    const std::uint32_t* words = nullptr;
    std::uint32_t count = 0;
    const void* stored = nullptr;
    std::size_t storedBytes = 0;
    std::uint32_t crc = 0;
    int error = 0; // an errno value when packing failed
    std::unique_ptr<std::uint8_t[]> packed;
};

// Per worker: the changes of the chunk it packs and its zstd context.
struct Packer {
    std::unique_ptr<std::uint32_t[]> changes;
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx{nullptr, ZSTD_freeCCtx};
};

// The room a packed chunk may take, either way it is packed.
std::size_t packedBound()
{
    const std::size_t raw = std::size_t{kCaptureChunkWords} * 4;
    return std::max(ZSTD_compressBound(raw), literalFrameBound(raw));
}

// Whether the chunk's changes go in a literal frame rather than through
// zstd: tried both ways on four pieces spread over the chunk, the literal
// frame has to come within a quarter of zstd's size. That holds where the
// capture changes on most samples in ways that do not repeat (zstd finds
// little and takes several times as long to find it); counters, clocks and
// quiet lines pack several times smaller with zstd and stay with it.
// changesOf(from, n) gives the changes of n words from word `from` on.
template <typename ChangesOf>
bool preferLiteralFrame(std::uint32_t count, ChangesOf changesOf, ZSTD_CCtx* cctx, std::uint8_t* scratch,
                        std::size_t room)
{
    constexpr std::uint32_t kPiece = 4096; // words
    if (count < 4 * kPiece)
        return false;
    std::size_t viaZstd = 0, viaLiteral = 0;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t* piece = changesOf(count / 4 * k, kPiece);
        const std::size_t z = ZSTD_compressCCtx(cctx, scratch, room, piece, kPiece * 4, kZstdLevel);
        if (ZSTD_isError(z))
            return false;
        viaZstd += z;
        viaLiteral += packLiteralFrame(piece, kPiece * 4, scratch, room);
    }
    return viaLiteral * 4 <= viaZstd * 5;
}

// to[i] = w[i] ^ w[i - 1] for i in 1..n-1, four words at a step.
void xorWithPrevious(const std::uint32_t* w, std::uint32_t* to, std::uint32_t n)
{
    using Four = std::uint32_t __attribute__((vector_size(16)));
    std::uint32_t i = 1;
    for (; i + 4 <= n; i += 4) {
        Four now, before;
        std::memcpy(&now, w + i, 16);
        std::memcpy(&before, w + i - 1, 16);
        now ^= before;
        std::memcpy(to + i, &now, 16);
    }
    for (; i < n; ++i)
        to[i] = w[i] ^ w[i - 1];
}

void pack(OutChunk& c, Packer& p, SampleEncoding encoding, std::size_t bound)
{
    c.stored = c.words;
    c.storedBytes = std::size_t{c.count} * 4;
    if (encoding == SampleEncoding::Zstd) {
        if (!p.changes)
            p.changes.reset(new (std::nothrow) std::uint32_t[kCaptureChunkWords]);
        if (!p.cctx)
            p.cctx.reset(ZSTD_createCCtx());
        if (!c.packed)
            c.packed.reset(new (std::nothrow) std::uint8_t[bound]);
        if (!p.changes || !p.cctx || !c.packed) {
            c.error = ENOMEM;
            return;
        }
        // Each word XOR the one before (within the chunk): the channels
        // that changed, mostly none, which packs far better than levels.
        const auto changesOf = [&c, &p](std::uint32_t from, std::uint32_t n) {
            const std::uint32_t* w = c.words + from;
            std::uint32_t* changes = p.changes.get();
            changes[0] = from == 0 ? w[0] : w[0] ^ w[-1];
            xorWithPrevious(w, changes, n);
            return changes;
        };
        std::size_t r = 0;
        if (preferLiteralFrame(c.count, changesOf, p.cctx.get(), c.packed.get(), bound)) {
            // A block's changes at a time, while they are in the cache.
            r = packLiteralFrame(
                [&changesOf](std::size_t from, std::size_t n) {
                    return changesOf(static_cast<std::uint32_t>(from / 4), static_cast<std::uint32_t>(n / 4));
                },
                c.storedBytes, c.packed.get(), bound);
        } else {
            r = ZSTD_compressCCtx(p.cctx.get(), c.packed.get(), bound, changesOf(0, c.count), c.storedBytes,
                                  kZstdLevel);
        }
        if (r == 0 || ZSTD_isError(r)) {
            c.error = EIO;
            return;
        }
        c.stored = c.packed.get();
        c.storedBytes = r;
    }
    c.crc = crc32(c.stored, c.storedBytes);
}

// Packs chunks on the worker threads while this thread writes the packed
// ones in order, so the file grows while the next chunks are being packed.
bool writeSamples(Writer& w, const std::uint32_t* words, std::uint32_t count, SampleEncoding encoding,
                  LoadControl* control, bool& cancelled)
{
    const std::size_t bound = packedBound();
    const std::uint32_t chunks = count / kCaptureChunkWords + (count % kCaptureChunkWords != 0 ? 1 : 0);
    std::vector<OutChunk> slots;
    std::vector<Packer> packers;
    ChunkWorkers workers([&](std::size_t slot, std::size_t worker) {
        pack(slots[slot], packers[worker], encoding, bound);
    });
    slots.resize(workers.slots());
    packers.resize(workers.workers());

    std::uint32_t posted = 0;
    for (std::uint32_t written = 0; written < chunks; ++written) {
        for (; posted < chunks && posted - written < slots.size(); ++posted) {
            OutChunk& c = slots[posted % slots.size()];
            c.words = words + std::size_t{posted} * kCaptureChunkWords;
            c.count = std::min(kCaptureChunkWords, count - posted * kCaptureChunkWords);
            c.error = 0;
            workers.post(posted % slots.size());
        }
        if (control && control->cancelled()) {
            cancelled = true;
            return false;
        }
        workers.wait(written % slots.size());
        const OutChunk& c = slots[written % slots.size()];
        if (c.error != 0) {
            w.fail(c.error);
            return false;
        }
        std::vector<std::uint8_t> head;
        putU32(head, c.count);
        putU32(head, static_cast<std::uint32_t>(c.storedBytes));
        putU32(head, c.crc);
        if (!w.put(head) || !w.put(c.stored, c.storedBytes))
            return false;
        if (control)
            control->bytesDone.store(std::uint64_t{written * kCaptureChunkWords + c.count} * 4,
                                     std::memory_order_relaxed);
    }
    return true;
}

} // namespace

bool writeCaptureFile(const std::filesystem::path& path, const CaptureFileInput& in, std::string* error)
{
    const CaptureRecord empty;
    const CaptureRecord& c = in.capture ? *in.capture : empty;
    const std::uint32_t count = c.hasSamples() ? c.sampleCount : 0;
    if (in.control) {
        in.control->totalBytes.store(std::uint64_t{count} * 4);
        in.control->bytesDone.store(0);
    }
    auto setError = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (count > kMaxCaptureSamples)
        return setError("the capture has more samples than the file can hold");
    if (in.workspace.size() > kMaxWorkspaceBytes)
        return setError("the workspace is larger than the file can hold");

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return setError(std::strerror(errno));
    Writer w(f);
    bool cancelled = false;

    std::vector<std::uint8_t> head(kCaptureMagic, kCaptureMagic + 8);
    putU32(head, kCaptureFormatVersion);
    putU32(head, 0);
    w.put(head);

    std::vector<std::uint8_t> info;
    putU32(info, static_cast<std::uint32_t>(c.rateIndex));
    putU32(info, c.triggerSample);
    putU32(info, count);
    putU32(info, static_cast<std::uint32_t>(in.encoding));
    putU32(info, kCaptureChunkWords);
    w.section("INFO", info);

    if (!in.workspace.empty())
        w.section("WKSP", std::vector<std::uint8_t>(in.workspace.begin(), in.workspace.end()));

    const long long samplesAt = w.tell();
    w.put(sectionHeader("SMPL", 0, 0));
    if (!w.failed() && writeSamples(w, count ? c.samples.get() : nullptr, count, in.encoding, in.control, cancelled)) {
        const long long end = w.tell();
        if (w.seek(samplesAt))
            w.put(sectionHeader("SMPL", 0, static_cast<std::uint64_t>(end - samplesAt - 16)));
        w.seek(end);
        w.put(sectionHeader("END ", 0, 0));
    }
    const bool closed = std::fclose(f) == 0;
    if (!closed && !w.failed())
        w.fail(errno ? errno : EIO);
    if (cancelled || w.failed()) {
        BufferedFile::discard(path);
        return setError(cancelled ? kLoadCancelled : std::strerror(w.error()));
    }
    return true;
}

} // namespace nx::files
