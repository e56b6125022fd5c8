// Writes a session file (.sr) with libzip; see SessionFile.h.
#include "nx/files/SessionFile.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <QString>

#include <zip.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

namespace nx::files {
namespace {

// The sample words go into the archive byte for byte, so each lands as four little-endian bytes,
// matching the unitsize=4 in the metadata.
static_assert(std::endian::native == std::endian::little, "sample words are written as they are in memory");

// A probe name for the INI text: UTF-8 on one line without surrounding
// blanks; the channel's label when empty.
std::string probeName(const std::array<std::u16string, 32>* names, int channel)
{
    // A null names array counts as empty for every channel.
    std::u16string name = names != nullptr ? (*names)[static_cast<std::size_t>(channel)] : std::u16string();
    if (name.empty())
        name = channelLabel(channel);
    std::string s = QString::fromStdU16String(name).trimmed().toStdString();
    // Control bytes, tab included, become '_' so a name cannot split its INI line. Bytes of
    // multi-byte UTF-8 characters are 0x80 or above and stay as they are.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    // A name of blanks only trims to empty and falls back to the label too.
    return s.empty() ? QString::fromStdU16String(channelLabel(channel)).toStdString() : s;
}

// Builds the INI text of the metadata entry: one device whose capturefile logic-1 names the
// logic-1-N chunk entries, with 32 probes and 4-byte samples.
std::string metadata(const SessionInput& in)
{
    const CaptureRecord& c = *in.capture;
    std::string m = "[global]\n\n[device 1]\ncapturefile=logic-1\ntotal probes=32\n";
    const auto rate = static_cast<unsigned>(c.rateIndex);
    // A negative rate index or an external clock has no fixed period, so the samplerate line is
    // left out.
    if (c.rateIndex >= 0 && !isExternalClock(rate))
        m += "samplerate=" + sessionRateText(1.0 / samplePeriod(rate)) + "\n";
    m += "total analog=0\n";
    for (int ch = 0; ch < 32; ++ch)
        m += "probe" + std::to_string(ch + 1) + "=" + probeName(in.names, ch) + "\n";
    m += "unitsize=4\n";
    return m;
}

// Discards an unfinished archive on every early return. writeSessionFile clears zip after a
// successful zip_close, because that call has already freed the archive.
struct Archive {
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip != nullptr)
            zip_discard(zip);
    }
};

bool addEntry(zip_t* zip, const std::string& name, const void* data, std::uint64_t size, std::string& error)
{
    // zip_source_buffer does not copy, and libzip reads the data only during zip_close, so every
    // buffer passed here must stay alive until then. A freep of 0 leaves ownership with the
    // caller.
    zip_source_t* source = zip_source_buffer(zip, data, size, 0);
    if (source == nullptr) {
        error = zip_strerror(zip);
        return false;
    }
    if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add rejected still belongs to the caller, so it is freed here.
        zip_source_free(source);
        error = zip_strerror(zip);
        return false;
    }
    return true;
}

} // namespace

// Uses the largest unit that divides the rounded rate evenly: 200e6 gives "200 MHz", 1.5e6 gives
// "1500 kHz" and 12345 gives "12345 Hz". Zero or negative rates print in Hz.
std::string sessionRateText(double hertz)
{
    const long long hz = std::llround(hertz);
    char buf[48];
    if (hz > 0 && hz % 1000000000 == 0)
        std::snprintf(buf, sizeof buf, "%lld GHz", hz / 1000000000);
    else if (hz > 0 && hz % 1000000 == 0)
        std::snprintf(buf, sizeof buf, "%lld MHz", hz / 1000000);
    else if (hz > 0 && hz % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%lld kHz", hz / 1000);
    else
        std::snprintf(buf, sizeof buf, "%lld Hz", hz);
    return buf;
}

bool writeSessionFile(const std::filesystem::path& path, const SessionInput& in, std::string* error)
{
    std::string why;
    auto fail = [&](std::string message) {
        if (error != nullptr)
            *error = std::move(message);
        return false;
    };
    if (in.capture == nullptr)
        return fail("no capture");
    const CaptureRecord& c = *in.capture;
    int code = 0;
    Archive a;
    a.zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (a.zip == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail(text);
    }
    static const char kVersion[] = "2";
    // meta must outlive zip_close, because that is when its buffer is read.
    const std::string meta = metadata(in);
    if (!addEntry(a.zip, "version", kVersion, 1, why) || !addEntry(a.zip, "metadata", meta.data(), meta.size(), why))
        return fail(why);
    const std::uint64_t bytes = c.hasSamples() ? std::uint64_t{c.sampleCount} * 4 : 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.samples.get());
    // Cuts the samples into entries logic-1-1, logic-1-2, … of kSessionChunkBytes each, with the
    // last entry holding the remainder. With no samples, no chunk entry is added.
    for (std::uint64_t at = 0, n = 1; at < bytes; at += kSessionChunkBytes, ++n)
        if (!addEntry(a.zip, "logic-1-" + std::to_string(n), data + at, std::min(kSessionChunkBytes, bytes - at), why))
            return fail(why);

    if (in.control != nullptr) {
        // Progress counts sample bytes. libzip reports the fraction done during zip_close, and the
        // callback scales that fraction to bytes.
        in.control->totalBytes.store(bytes);
        in.control->bytesDone.store(0);
        zip_register_progress_callback_with_state(
            a.zip, 0.01,
            [](zip_t*, double done, void* state) {
                auto* control = static_cast<LoadControl*>(state);
                control->bytesDone.store(static_cast<std::uint64_t>(done * static_cast<double>(control->totalBytes)));
            },
            nullptr, in.control);
        zip_register_cancel_callback_with_state(
            a.zip, [](zip_t*, void* state) { return static_cast<LoadControl*>(state)->cancelled() ? 1 : 0; }, nullptr,
            in.control);
    }
    if (zip_close(a.zip) < 0) {
        const bool cancelled = in.control != nullptr && in.control->cancelled();
        // After a failed zip_close the archive is still open, so its error text can be read. A
        // cancel is reported as kLoadCancelled instead.
        why = cancelled ? kLoadCancelled : zip_strerror(a.zip);
        return fail(why); // the archive's destructor discards it: the old file stays
    }
    a.zip = nullptr;
    return true;
}

} // namespace nx::files
