// The workspace reader: into a copy of the caller's record, which replaces
// the record only when the whole read succeeded.
#include "nx/files/WorkspaceIO.h"

#include "WorkspaceCodec.h"
#include "WorkspaceExtension.h"
#include "WorkspaceLayout.h"

#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nx::files {
namespace {

using detail::ByteSource;
using detail::FieldReader;

// An open file whose size was taken when it was opened. A file that shrinks
// meanwhile simply ends early.
class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* f, std::uint64_t size) : f_(f), left_(size) {}
    std::uint64_t remaining() const override { return left_; }
    bool read(unsigned char* out, std::size_t n) override
    {
        if (left_ < n || std::fread(out, 1, n, f_) != n) {
            left_ = 0;
            return false;
        }
        left_ -= n;
        return true;
    }

private:
    std::FILE* f_;
    std::uint64_t left_;
};

// Reads a counted list, refusing a count the rest of the input cannot hold
// before anything is allocated for it.
template <typename Record, typename Fields>
bool readList(FieldReader& in, std::size_t recordBytes, std::vector<Record>& list, Fields fields)
{
    const std::uint64_t n = in.count();
    if (n * recordBytes > in.remaining())
        return false;
    list.clear();
    list.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        Record r;
        fields(in, r);
        list.push_back(std::move(r));
    }
    return true;
}

WorkspaceReadResult decode(ByteSource& source, WorkspaceFile& file)
{
    using namespace detail;
    FieldReader in(source);
    std::u16string header;
    in.text(header);
    if (in.ended() || header != kWorkspaceHeader)
        return {WorkspaceRead::WrongHeader, false};

    WorkspaceFile fresh = file;
    settingsFields(in, fresh);
    if (!readList(in, kBusRecordBytes, fresh.buses, [](FieldReader& r, WorkspaceBus& b) { busFields(r, b); }))
        return {WorkspaceRead::CountTooLarge, false};
    namesFields(in, fresh);
    viewFields(in, fresh);
    if (!readList(in, kMarkRecordBytes, fresh.marks, [](FieldReader& r, WorkspaceMark& m) { markFields(r, m); }))
        return {WorkspaceRead::CountTooLarge, false};
    if (!readList(in, kMeasurementRecordBytes, fresh.measurements,
                  [](FieldReader& r, WorkspaceMeasurement& m) { measurementFields(r, m); }))
        return {WorkspaceRead::CountTooLarge, false};
    i2cFields(in, fresh.i2c);
    spiFields(in, fresh.spi);
    uartFields(in, fresh.uart);

    const bool complete = !in.ended();
    // What follows the last field: this program's extension block, or
    // bytes that are ignored as every reader of the layout ignores them.
    bool damaged = false;
    fresh.decoders.clear();
    if (complete && in.remaining() != 0) {
        constexpr std::uint64_t kMaxExtension = 16u << 20;
        const std::string rest = in.rest(kMaxExtension);
        WorkspaceFile extended;
        if (!detail::decodeExtension(rest, extended))
            damaged = true;
        else
            fresh.decoders = std::move(extended.decoders);
    }
    file = std::move(fresh);
    WorkspaceReadResult result{WorkspaceRead::Read, complete};
    result.extensionDamaged = damaged;
    return result;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool hasWorkspaceExtension(const std::filesystem::path& path)
{
    const std::string name = path.native();
    if (name.size() < 4)
        return false;
    const char* want = ".wnx";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = name[name.size() - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i])
            return false;
    }
    return true;
}

WorkspaceReadResult decodeWorkspace(std::string_view bytes, WorkspaceFile& file)
{
    detail::MemorySource source(bytes);
    return decode(source, file);
}

WorkspaceReadResult readWorkspaceFile(const std::filesystem::path& path, WorkspaceFile& file)
{
    // Not blocking: a pipe or device under that name is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {WorkspaceRead::CannotOpen, false};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {WorkspaceRead::CannotOpen, false};
    }
    std::unique_ptr<std::FILE, FileCloser> f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        return {WorkspaceRead::CannotOpen, false};
    }
    FileSource source(f.get(), static_cast<std::uint64_t>(st.st_size));
    return decode(source, file);
}

} // namespace nx::files
