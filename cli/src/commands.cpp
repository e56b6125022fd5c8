/*
 * Runs the scan, frame and capture commands and writes the shown capture of a session's document
 * to a file whose format follows the extension of --out. Each command builds its own Session from
 * the options. Frame and capture select a device and apply the settings before acquiring. Every
 * Failure becomes an exit status through report. The writers copy the shown capture out of the
 * document under its display-data lock, and the capture-file writer also stores the session's
 * encoded workspace beside the samples.
 */
#include "commands.h"
#include "history_commands.h"
#include "json_lines.h"
#include "real_instruments.h"

#include "session.h"

#include <QZNXHard.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/files/CaptureFile.h>
#include <nx/files/DataExport.h>
#include <nx/files/ExportData.h>
#include <nx/files/SessionFile.h>
#include <nx/files/VcdExport.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/model/Channels.h>
#include <nx/workspace/Workspace.h>

#include <cctype>
#include <cstdio>
#include <iostream>

namespace nx::cli {
namespace {

// Only `s` is lowered before comparing, so `ext` must be given in lower case: "out.VCD" matches
// ".vcd", but ".VCD" passed as `ext` would never match anything.
bool endsWith(const std::string& s, const char* ext)
{
    const std::string e(ext);
    if (s.size() < e.size())
        return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - e.size() + i])) != e[i])
            return false;
    return true;
}

// The lock held by `data` lives until the function returns, so the whole file is written while the
// display data is locked and `in.samples` points into the shown capture. With no samples,
// `in.samples` stays empty.
bool writeVcd(CNXDoc& doc, const std::string& path, std::string* err)
{
    const auto data = doc.lockDisplayData();
    const CaptureRecord& shown = data.shownCapture();
    nx::files::VcdInput in;
    in.samplePeriod = samplePeriod(static_cast<unsigned>(shown.rateIndex));
    in.externalClock = isExternalClock(static_cast<unsigned>(shown.rateIndex));
    in.triggerSample = shown.triggerSample;
    in.rateIndex = shown.rateIndex;
    in.names = &signalNames;
    if (shown.hasSamples())
        in.samples = {shown.samples.get(), shown.sampleCount};
    return nx::files::writeVcdFile(path, in, err);
}

// The shown capture as a session file (.sr), channels named as set up.
bool writeSession(CNXDoc& doc, const std::string& path, std::string* err)
{
    // The record is copied inside the inner braces, so the display lock is released before the
    // file is written.
    CaptureRecord shown;
    {
        const auto data = doc.lockDisplayData();
        shown = data.shownCapture(); // shares the array, copies nothing
    }
    return nx::files::writeSessionFile(path, nx::files::SessionInput{&shown, &signalNames}, err);
}

// The shown capture with the session's set-up alongside, as Save Capture
// keeps the window's.
bool writeCapture(Session& session, const std::string& path, std::string* err)
{
    CaptureRecord shown;
    {
        const auto data = session.doc().lockDisplayData();
        shown = data.shownCapture(); // shares the array, copies nothing
    }
    // The set-up is gathered from the session's document, measurement, view options and workspace
    // side, then encoded to bytes with encodeWorkspace.
    const nx::workspace::WorkspaceOwners owners{&session.doc(), &session.measure(), &session.viewOptions(),
                                                &session.workspaceSide()};
    const std::string setUp = nx::files::encodeWorkspace(nx::workspace::collectWorkspace(owners));
    nx::files::CaptureFileInput input{.capture = &shown};
    // The span points into `setUp`, so `setUp` must outlive the writeCaptureFile call; both are
    // locals of this function.
    input.workspace = std::span(reinterpret_cast<const std::uint8_t*>(setUp.data()), setUp.size());
    return nx::files::writeCaptureFile(path, input, err);
}

} // namespace

// Gives other files of the program access to the capture-file writer, which otherwise sits in the
// anonymous namespace.
bool writeCaptureFileOf(Session& session, const std::string& path, std::string* err)
{
    return writeCapture(session, path, err);
}

int report(int code, const std::string& message)
{
    std::fprintf(stderr, "nxcli: %s\n", message.c_str());
    return code;
}

// For 17 bytes, the first 16 two-digit values are joined by spaces with a newline after the 16th
// (i = 15), then the 17th and a final newline. An empty vector gives an empty string. `buf` holds
// two digits and the terminator.
std::string hexLines(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        out += buf;
        out += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return out;
}

// Lists each instance found by Session::scan, as plain text or, with --jsonl, as one JSON object
// per line. The version is split into three bytes, so 0x010203 prints as 1.2.3. Finding nothing is
// an error, with the hint absentHint gives for --demo.
int runScan(const Options& options)
{
    Session session(options);
    const auto found = Session::scan();
    if (found.empty())
        return report(kNoInstrument, "no instrument found" + absentHint(options.demo));
    for (auto index : found) {
        const unsigned version = static_cast<unsigned>(ReadDevVersion(index));
        if (options.jsonl) {
            char name[32], firmware[32];
            std::snprintf(name, sizeof name, "d7316-%u", index);
            std::snprintf(firmware, sizeof firmware, "%u.%u.%u", (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                          version & 0xFF);
            std::fputs(JsonObject().number("index", std::uint64_t{index}).text("name", name).text("firmware", firmware)
                           .line().c_str(), stdout);
            continue;
        }
        std::printf("%u d7316-%u firmware %u.%u.%u\n", index, index, (version >> 16) & 0xFF,
                    (version >> 8) & 0xFF, version & 0xFF);
    }
    return kOk;
}

int runFrame(const Options& options)
{
    Session session(options);
    Failure failure;
    if (!session.selectDevice(failure) || !session.applySettings(options.settings, failure))
        return report(failure.code, failure.message);
    // The received image is read only after runPasses has run.
    session.runPasses(); // connects, applies the queued commands and sends the image
    const auto image = session.receivedImage();
    // Any size other than 84 bytes is treated as no image received.
    if (image.size() != 84)
        return report(kNoInstrument, "the instrument did not receive a configuration image");
    std::fputs(hexLines(image).c_str(), stdout);
    return kOk;
}

// Captures either until the --until expression matches or as a series, then writes the shown
// capture when --out is given.
int runCapture(const Options& options)
{
    Session session(options);
    Failure failure;
    if (!session.selectDevice(failure) || !session.applySettings(options.settings, failure))
        return report(failure.code, failure.message);
    if (options.until) {
        if (const int status = captureUntil(session, options); status != kOk)
            return status;
    } else if (!captureSeries(session, options, failure)) {
        return report(failure.code, failure.message);
    }

    if (options.out.empty())
        return kOk; // the series went to --out-dir only
    std::string err;
    // The extension picks the writer: .vcd, .nxc and .sr as named, and any other name goes to
    // ExportData.
    const bool ok = endsWith(options.out, ".vcd")   ? writeVcd(session.doc(), options.out, &err)
                    : endsWith(options.out, ".nxc") ? writeCapture(session, options.out, &err)
                    : endsWith(options.out, ".sr")  ? writeSession(session.doc(), options.out, &err)
                                                    : ExportData(session.doc(), options.out, &err);
    if (!ok)
        return report(kFileError, nx::files::saveErrorMessage(err));
    return kOk;
}

} // namespace nx::cli
