/*
 * Writes captured samples as comma-separated text with CRLF line ends. It writes a titles line,
 * then the rate label and trigger sample, then a title line naming each bus record and its member
 * channels. One line per sample word follows, giving its number and each record's formatted
 * fields. Sample lines are built straight in the BufferedFile's buffer through reserve and commit.
 */
#include "nx/files/DataExport.h"

#include "ExportRecordFormat.h"
#include "nx/model/CNXSignal.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace nx::files {
namespace {

void writeName(BufferedFile& out, std::u16string_view name)
{
    out.write(",");
    out.write(nameBytes(name));
}

void writeNumber(BufferedFile& out, long long v)
{
    char buf[24];
    // 24 bytes hold any long long, at most 20 characters with the sign, so to_chars always has
    // room here.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

} // namespace

std::string nameBytes(std::u16string_view name)
{
    std::string bytes;
    bytes.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // Characters up to 0xFF go out as one byte each and any other becomes '?'. A high
        // surrogate followed by a low one is one character and also gives a single '?', e.g.
        // u"Aé€" becomes 'A', 0xE9, '?'.
        if (c <= 0xFF) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        bytes.push_back('?');
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                          name[i + 1] <= 0xDFFF;
        if (pair)
            ++i;
    }
    return bytes;
}

bool writeDataExport(BufferedFile& out, const DataExportInput& in)
{
    static const CNXSignal noBuses;
    const CNXSignal& buses = in.buses ? *in.buses : noBuses;

    out.write("Sample Rate,Trigger Sample\r\n");
    out.write(in.rateLabel);
    out.write(",");
    writeNumber(out, in.triggerSample);
    out.write("\r\n");

    out.write("Sample Number");
    std::vector<ExportRecordFormat> formats;
    formats.reserve(buses.size());
    for (const BusRecord& r : buses.records()) {
        writeName(out, r.name);
        // The member count is held to 0..32 before the members array is read; a channel outside
        // 0..31, or no name table, gives an empty title.
        const int count = r.memberCount < 0 ? 0 : (r.memberCount > 32 ? 32 : r.memberCount);
        for (int k = 0; k < count; ++k) {
            const int ch = r.members[k].channel;
            writeName(out, (in.names && ch >= 0 && ch < 32) ? std::u16string_view((*in.names)[ch])
                                                            : std::u16string_view());
        }
        // One formatter per record, in the same order as the titles just written, so fields line
        // up under their titles.
        formats.emplace_back(r);
    }
    out.write("\r\n");

    const std::uint32_t* words = in.samples.data();
    const std::size_t n = words ? in.samples.size() : 0;
    // A line is built in the file's buffer in one go when it fits, else record by record.
    const std::size_t lineMax = 24 + 2 + formats.size() * ExportRecordFormat::kMaxBytes;
    const bool wholeLine = lineMax <= BufferedFile::kBufferSize;
    // Progress and cancelling are looked at once per block of lines.
    constexpr std::size_t kBlock = 1u << 14;
    for (std::size_t s = 0; s < n && !out.failed(); ++s) {
        // At s = 16384, 32768 and so on, the lines done are published and cancelling is checked; s
        // = 0 is skipped.
        if ((s & (kBlock - 1)) == 0 && s != 0) {
            if (in.linesWritten)
                in.linesWritten->store(s, std::memory_order_relaxed);
            if (in.cancel && in.cancel->load(std::memory_order_relaxed))
                return false;
        }
        const std::uint32_t w = words[s];
        // With whole lines the worst case is reserved once. Otherwise the number, each record and
        // the line end are reserved and committed one at a time, so no single reservation exceeds
        // the buffer.
        char* start = out.reserve(wholeLine ? lineMax : 24);
        char* p = std::to_chars(start, start + 24, s).ptr;
        for (const auto& f : formats) {
            if (!wholeLine) {
                out.commit(static_cast<std::size_t>(p - start));
                p = start = out.reserve(ExportRecordFormat::kMaxBytes);
            }
            p = f.format(p, w);
        }
        if (!wholeLine) {
            out.commit(static_cast<std::size_t>(p - start));
            p = start = out.reserve(2);
        }
        *p++ = '\r';
        *p++ = '\n';
        out.commit(static_cast<std::size_t>(p - start));
    }
    if (in.linesWritten)
        in.linesWritten->store(n, std::memory_order_relaxed);
    return true;
}

bool writeDataExportFile(const std::filesystem::path& path, const DataExportInput& in, std::string* systemError)
{
    return BufferedFile::writeWhole(path, [&in](BufferedFile& out) { writeDataExport(out, in); }, systemError);
}

std::string saveErrorMessage(std::string_view systemError)
{
    // Longer system texts are cut at 1024 characters.
    std::string msg = "Cann't save file: ";
    msg.append(systemError.substr(0, 1024));
    return msg;
}

} // namespace nx::files
