// The velmora Python module: a capture file opened into NumPy arrays over
// the capture's own memory, and decoding with the decoders `nxcli decode
// --decoder` takes (user scripts among them).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <nx/acquisition/CaptureRecord.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/files/CaptureOpen.h>
#include <nx/files/WorkspaceFile.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/model/Utf8.h>
#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>
#include <nx/script/ScriptDecoders.h>
#include <nx/stats/StatsReport.h>

#include <array>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace py = pybind11;

namespace {

// The channel labels A0, B0, A1, ... by channel number.
std::array<std::u16string, 32> channelLabels()
{
    // Each char of the decoders' channel name becomes one UTF-16 unit, the form in which
    // openCapture takes its labels.
    std::array<std::u16string, 32> out;
    for (int c = 0; c < 32; ++c) {
        const std::string l = nx::protocols::channelName(c);
        out[static_cast<std::size_t>(c)] = std::u16string(l.begin(), l.end());
    }
    return out;
}

// Raised for what nxcli reports as an error, with nxcli's message.
PyObject* errorType = nullptr;

// Sets velmora.Error with the message, then throws error_already_set so that pybind11 unwinds the
// C++ call and hands the set Python error to the caller.
[[noreturn]] void fail(const std::string& message)
{
    PyErr_SetString(errorType, message.c_str());
    throw py::error_already_set();
}

// Held through shared_ptr by the Python object and by every array words() makes, so the sample
// memory lasts while any such array points into it.
struct Capture {
    CaptureRecord record;
    std::array<std::string, 32> names; // by channel
    std::string path;

    // A record without samples reports depth 0, which makes words() and channel() return empty
    // arrays.
    std::uint32_t depth() const { return record.hasSamples() ? record.sampleCount : 0; }
    const std::uint32_t* data() const { return record.samples.get(); }
};

std::shared_ptr<Capture> openCapture(const std::string& path)
{
    auto capture = std::make_shared<Capture>();
    capture->path = path;
    nx::files::OpenedCapture file;
    {
        // The GIL is released while the file is read and parsed so other Python threads keep
        // running; nothing inside this block touches Python.
        const py::gil_scoped_release unlocked;
        file = nx::files::openCapture(path, channelLabels());
    }
    if (!file.ok)
        fail(path + ": " + file.error);
    if (!file.capture.hasSamples())
        fail(path + ": the capture holds no samples");
    capture->record = std::move(file.capture);
    // Names start as the default labels in UTF-8, and a readable workspace stored with the capture
    // then overrides them.
    const std::array<std::u16string, 32> labels = channelLabels();
    for (int c = 0; c < 32; ++c)
        capture->names[static_cast<std::size_t>(c)] = nx::model::utf8FromUtf16(labels[static_cast<std::size_t>(c)]);
    if (file.hasWorkspace) {
        nx::files::WorkspaceFile set;
        const std::string_view bytes(reinterpret_cast<const char*>(file.workspace.data()), file.workspace.size());
        if (nx::files::decodeWorkspace(bytes, set).status == nx::files::WorkspaceRead::Read) {
            // channelOrder maps workspace position j to a channel number. Positions with an
            // out-of-range channel or an empty name keep the default label, and an unreadable
            // workspace is ignored, not reported.
            for (std::size_t j = 0; j < 32; ++j) {
                const int c = set.channelOrder[j];
                if (c >= 0 && c < 32 && !set.names[j].empty())
                    capture->names[static_cast<std::size_t>(c)] = nx::model::utf8FromUtf16(set.names[j]);
            }
        }
    }
    return capture;
}

py::object rateOf(const Capture& c)
{
    const auto rate = static_cast<unsigned>(c.record.rateIndex);
    if (isExternalClock(rate))
        return py::none();
    // A rate within one part in a billion of a whole number is returned as an int. For example, a
    // period of 1e-8 s gives 1e8 plus rounding noise and returns 100000000; otherwise the float is
    // kept.
    const double hz = 1.0 / samplePeriod(rate);
    const double whole = std::round(hz);
    if (std::abs(hz - whole) <= hz * 1e-9)
        return py::int_(static_cast<long long>(whole));
    return py::float_(hz);
}

// The capture's sample words as they are in memory: read-only, no copy; the
// array keeps the capture alive.
py::array words(const std::shared_ptr<Capture>& c)
{
    // A heap copy of the shared pointer, owned by the capsule, keeps the Capture alive while NumPy
    // holds the array, and the capsule's deleter drops it when the array goes.
    auto* keep = new std::shared_ptr<Capture>(c);
    py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<Capture>*>(p); });
    py::array_t<std::uint32_t> a({static_cast<py::ssize_t>(c->depth())}, {static_cast<py::ssize_t>(sizeof(std::uint32_t))},
                                 c->data(), owner);
    // The writeable flag is cleared on the array itself, so Python cannot modify the capture's
    // samples through it.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

int channelIndex(const Capture& c, const py::object& which)
{
    // Python's bool is a subclass of int, so it is rejected before the int test would accept True
    // as channel 1.
    if (py::isinstance<py::bool_>(which))
        throw py::type_error("channel(): a channel number 0..31, a label such as A0 or a channel name");
    if (py::isinstance<py::int_>(which)) {
        const long long n = which.cast<long long>();
        if (n < 0 || n > 31)
            throw py::index_error("channel " + std::to_string(n) + ": channels are 0..31");
        return static_cast<int>(n);
    }
    if (!py::isinstance<py::str>(which))
        throw py::type_error("channel(): a channel number 0..31, a label such as A0 or a channel name");
    const std::string name = which.cast<std::string>();
    // Labels are tried before user names, so text that matches a label selects the labelled
    // channel even if another channel carries that text as its name. Among names, the lowest
    // channel with a match wins.
    const int label = nx::protocols::parseChannel(name);
    if (label >= 0)
        return label;
    for (int k = 0; k < 32; ++k)
        if (c.names[static_cast<std::size_t>(k)] == name)
            return k;
    throw py::key_error("no channel is named '" + name + "'");
}

// dst[k] = bit `shift` of src[k], sixteen samples a step where SSE2 is there.
void extractBit(const std::uint32_t* src, std::uint8_t* dst, std::uint32_t n, unsigned shift)
{
    std::uint32_t k = 0;
#if defined(__SSE2__)
    // Each step loads four words at a time, shifts them right by `shift` and masks bit 0, giving
    // sixteen 0/1 ints. Two signed packs to 16 bits and one unsigned pack to 8 bits keep the
    // values unchanged, since 0 and 1 fit every width, and sixteen bytes are stored.
    const __m128i one = _mm_set1_epi32(1);
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    const auto bits = [&](std::uint32_t at) {
        return _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)), by), one);
    };
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_packs_epi32(bits(k), bits(k + 4));
        const __m128i b = _mm_packs_epi32(bits(k + 8), bits(k + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(a, b));
    }
#endif
    // The remainder, or all of it without SSE2, goes one sample at a time: n = 35 runs two vector
    // steps over 0..31 and then three scalar ones.
    for (; k < n; ++k)
        dst[k] = static_cast<std::uint8_t>((src[k] >> shift) & 1u);
}

// A byte buffer for a deep array, on large pages where the system has them:
// a fresh buffer of that size otherwise spends longer in page faults than in
// being filled.
py::array_t<std::uint8_t> byteArray(std::uint32_t n)
{
    // 2 MiB is both the threshold and the alignment; smaller arrays use NumPy's own allocation.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (n < kHuge)
        return py::array_t<std::uint8_t>(static_cast<py::ssize_t>(n));
    // aligned_alloc needs a size that is a multiple of the alignment, so it is rounded up: n =
    // 3,000,000 allocates 4,194,304 bytes, of which the array exposes n.
    const std::size_t size = (std::size_t{n} + kHuge - 1) / kHuge * kHuge;
    void* memory = std::aligned_alloc(kHuge, size);
    if (memory == nullptr)
        throw std::bad_alloc();
#if defined(__linux__)
    madvise(memory, size, MADV_HUGEPAGE); // advice only
#endif
    // The capsule frees the block with free, the release that matches aligned_alloc, once the
    // array is released.
    py::capsule owner(memory, [](void* p) { std::free(p); });
    return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(1)},
                                     static_cast<std::uint8_t*>(memory), owner);
}

py::array channel(const std::shared_ptr<Capture>& c, const py::object& which)
{
    const int ch = channelIndex(*c, which);
    const std::uint32_t n = c->depth();
    // The output array is created while the GIL is held, and only the bit copy runs without it.
    py::array_t<std::uint8_t> out = byteArray(n);
    std::uint8_t* dst = out.mutable_data();
    {
        const py::gil_scoped_release unlocked;
        extractBit(c->data(), dst, n, static_cast<unsigned>(ch));
    }
    return out;
}

py::list decode(const std::shared_ptr<Capture>& c, const py::args& specs)
{
    if (specs.empty())
        throw py::type_error("decode(capture, SPEC, ...): name at least one decoder, e.g. 'uart:rx=A2,baud=115200'");
    std::vector<nx::protocols::Instance> instances;
    for (const py::handle& s : specs) {
        if (!py::isinstance<py::str>(s))
            throw py::type_error("decode(): every SPEC is a string such as 'i2c:scl=A0,sda=A1'");
        const std::string text = s.cast<std::string>();
        std::string error;
        // A script named again is read again, so that an edited file takes effect.
        if (text.rfind(std::string(nx::script::kScriptId) + ":", 0) == 0) {
            const std::size_t at = text.find("file=");
            if (at != std::string::npos) {
                const std::size_t end = text.find(',', at);
                const std::string file = text.substr(at + 5, end == std::string::npos ? end : end - at - 5);
                if (!nx::script::loadScript(file, true, error))
                    fail("--decoder " + std::string(nx::script::kScriptId) + ": " + error);
            }
        }
        // Errors carry the --decoder prefix so the message reads as nxcli's would.
        auto inst = nx::protocols::parseInstance(text, error);
        if (!inst)
            fail("--decoder " + error);
        instances.push_back(std::move(*inst));
    }
    std::string error;
    // After this call inst.name holds each instance's name, which every row reports as its
    // decoder.
    if (!nx::protocols::nameInstances(instances, {}, error))
        fail("--decoder " + error);
    const auto rate = static_cast<unsigned>(c->record.rateIndex);
    // Period 0 stands for an external clock, where there is no time base.
    const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
    std::vector<nx::protocols::InstanceFrames> results;
    {
        // Decoding, script decoders included, runs with the GIL released.
        const py::gil_scoped_release unlocked;
        results = nx::protocols::decodeInstances(instances, std::span<const std::uint32_t>(c->data(), c->depth()), period);
    }
    // The first instance that reports an error fails the whole call, so no rows are returned.
    for (const auto& r : results)
        if (!r.error.empty())
            fail(r.error);
    // One time order over the instances, as nxcli lists them: by start, then
    // by the order the decoders were named in.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> order;
    // Each row becomes (start, instance index, row index), so sorting orders rows by start, then
    // by the order the decoders were named, then by row order within one decoder.
    for (std::size_t i = 0; i < results.size(); ++i)
        for (std::size_t k = 0; k < results[i].frames.rows.size(); ++k)
            order.emplace_back(results[i].frames.rows[k].start, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k));
    std::sort(order.begin(), order.end());
    py::list out;
    std::vector<py::str> names;
    for (const auto& inst : instances)
        names.emplace_back(inst.name);
    for (const auto& [start, i, k] : order) {
        const nx::protocols::Frames& frames = results[i].frames;
        const nx::protocols::Frame& f = frames.rows[k];
        const nx::protocols::Protocol& p = *instances[i].protocol;
        py::dict row;
        row["start"] = f.start;
        row["end"] = f.end;
        row["decoder"] = names[i];
        // A kind index past the protocol's list gives an empty string.
        row["kind"] = f.kind < p.kinds.size() ? p.kinds[f.kind] : std::string();
        // Text takes precedence over a numeric value, and a frame with neither gets None.
        if (f.text != 0)
            row["value"] = py::str(std::string(frames.textOf(f)));
        else if (f.bits != 0)
            row["value"] = py::int_(f.value);
        else
            row["value"] = py::none();
        py::list flags;
        // Bit b of the frame's flags is named by the protocol's b-th flag, and bits past that list
        // or past 31 are dropped.
        for (std::uint32_t b = 0; b < 32 && b < p.flags.size(); ++b)
            if ((f.flags >> b) & 1u)
                flags.append(p.flags[b]);
        row["flags"] = flags;
        out.append(row);
    }
    return out;
}

// The timing statistics of one channel over start <= s < end, as the dict
// whose JSON nxcli stats prints.
py::object stats(const std::shared_ptr<Capture>& c, const py::object& which, std::optional<std::uint32_t> start,
                 std::optional<std::uint32_t> end)
{
    const int ch = channelIndex(*c, which);
    const std::uint32_t count = c->depth();
    // `to` is clamped to the depth, so an end beyond the capture covers the rest of it; `from` is
    // checked against the depth and against the end as given.
    const std::uint32_t from = start.value_or(0);
    const std::uint32_t to = std::min(end.value_or(count), count);
    if (from >= count)
        fail("--from " + std::to_string(from) + " is past the capture's last sample (" + std::to_string(count - 1) + ")");
    if (end && from >= *end)
        fail("--from must be below --to (the samples FROM <= s < TO)");
    const auto rate = static_cast<unsigned>(c->record.rateIndex);
    // A negative rate index also counts as external, so it is never passed to samplePeriod, and
    // the report gets period 0.
    const bool external = c->record.rateIndex < 0 || isExternalClock(rate);
    std::string json;
    {
        const py::gil_scoped_release unlocked;
        const nx::stats::ChannelStats s =
            nx::stats::channelStats(std::span<const std::uint32_t>(c->data(), count), ch, from, to);
        json = nx::stats::statsJson(nx::stats::statsReport(s, nx::protocols::channelName(ch), external ? 0.0 : samplePeriod(rate)));
    }
    // The report is built as the JSON that nxcli stats prints and is parsed back with Python's
    // json module, so the dict matches nxcli's output.
    return py::module_::import("json").attr("loads")(json);
}

} // namespace

PYBIND11_MODULE(velmora, m)
{
    m.doc() = "Captures of the Velmora7316L logic analyzer in NumPy, and its protocol decoders.\n\n"
              "    cap = velmora.open('bench.nxc')\n"
              "    cap.words()            # uint32 array over the capture, bit n = channel n\n"
              "    cap.channel('A2')      # uint8 array of 0/1\n"
              "    velmora.decode(cap, 'uart:rx=A2,baud=115200')\n";
    // Done at import so that every decode() call can parse script: specs.
    nx::script::enableScriptDecoders();
    // Created once when the module loads; fail() raises it with nxcli's message.
    errorType = PyErr_NewExceptionWithDoc("velmora.Error",
                                          "A capture or a decoder that nxcli would refuse, with nxcli's message.",
                                          nullptr, nullptr);
    m.add_object("Error", py::handle(errorType));

    // Held by shared_ptr so that arrays from words() can share ownership. No constructor is bound,
    // so open() is the way to get one.
    py::class_<Capture, std::shared_ptr<Capture>>(m, "Capture", "One capture read from a file.")
        .def_property_readonly("rate", &rateOf, "Samples per second; None on an external clock.")
        .def_property_readonly("depth", &Capture::depth, "The number of samples.")
        .def_property_readonly("trigger", [](const Capture& c) { return c.record.triggerSample; },
                               "The trigger sample.")
        .def_property_readonly("names",
                               [](const Capture& c) {
                                   py::list l;
                                   for (const std::string& n : c.names)
                                       l.append(n);
                                   return l;
                               },
                               "The 32 channel names, by channel number (A0, B0, A1, ... unless named).")
        .def_property_readonly("path", [](const Capture& c) { return c.path; })
        .def("words", &words,
             "The sample words (uint32, bit n = channel n) over the capture's own memory: no copy, read-only.")
        .def("channel", &channel, py::arg("channel"),
             "One channel (a number 0..31, a label such as 'A2' or its name) as a uint8 array of 0 and 1.")
        .def("__len__", &Capture::depth)
        .def("__repr__", [](const Capture& c) {
            return "<velmora.Capture '" + c.path + "' depth=" + std::to_string(c.depth()) + ">";
        });

    m.def("open", &openCapture, py::arg("path"),
          "Reads a capture file (.nxc), a data export (.csv, .txt) or a value change dump (.vcd).");
    m.def("stats", &stats, py::arg("capture"), py::arg("channel"), py::arg("start") = py::none(),
          py::arg("end") = py::none(),
          "The timing statistics of one channel over start <= s < end (default: the whole capture): the dict of\n"
          "nxcli stats (edges, high and low pulse widths, periods, frequency, duty, unit).");
    m.def("decode", &decode,
          "decode(capture, SPEC, ...): the frames of the decoders SPEC (as nxcli decode --decoder takes them,\n"
          "e.g. 'i2c:scl=A0,sda=A1', 'uart:rx=A2,baud=115200', 'script:file=mine.py,on=UART') as a list of\n"
          "dicts with start, end, decoder, kind, value (int, str or None) and flags (list of str), in time order.");
}
