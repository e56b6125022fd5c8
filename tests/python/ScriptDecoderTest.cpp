// User decoders in Python stacked on a UART: their rows against the UART's
// own rows, what the script sees, bad scripts refused with file and line,
// and failures while decoding that stop the script and keep the rest.
#include <nx/protocols/frame.h>
#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>
#include <nx/script/ScriptDecoders.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace nx::protocols;

// kPeriod is the sample period, 1 µs. kUart reads channel A0 at the baud rate these samples carry.
constexpr int kSamplesPerBit = 10; // 100 kBd at 1 MS/s
constexpr double kPeriod = 1e-6;
const char* const kUart = "uart:rx=A0,baud=100000";

// 8N1 bytes on channel A0 (bit 0), idle high; a byte in `broken` gets a low stop bit.
std::vector<std::uint32_t> uartLine(const std::string& bytes, const std::string& broken = {})
{
    // 40 idle-high samples before the first byte and 40 after the last give the decoder a quiet
    // line at both ends.
    std::vector<std::uint32_t> w(40, 1u);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Matching is by character, so every occurrence of a character listed in broken gets the
        // low stop bit.
        const bool bad = broken.find(c) != std::string::npos;
        // Each byte is 11 bits: start bit 0, eight data bits least significant first, the stop
        // bit, then one idle bit. At 10 samples a bit, uartLine("A") is 40 + 110 + 40 = 190
        // samples.
        std::vector<int> bits{0};
        for (int k = 0; k < 8; ++k)
            bits.push_back((b >> k) & 1);
        bits.push_back(bad ? 0 : 1);
        bits.push_back(1); // idle between bytes
        for (int bit : bits)
            w.insert(w.end(), kSamplesPerBit, static_cast<std::uint32_t>(bit));
    }
    w.insert(w.end(), 40, 1u);
    return w;
}

// Fixture that decodes with the UART and one script instance in process, each test in a directory
// of its own.
class ScriptDecoders : public ::testing::Test {
protected:
    // Runs once for the suite, before any test parses a script instance.
    static void SetUpTestSuite() { nx::script::enableScriptDecoders(); }

    void SetUp() override
    {
        // The directory carries both the pid and the test's name, so neither tests nor concurrent
        // runs share script files.
        dir_ = std::filesystem::temp_directory_path() /
               ("nx_script_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // A trust check set by one test is cleared here, so it cannot refuse scripts in the next
        // test.
        nx::script::setScriptTrust(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    // Decodes `samples` with the UART and the script instance `script` (a
    // text after "script:"); the error of reading the instances, else "".
    std::string decode(const std::vector<std::uint32_t>& samples, const std::string& script,
                       std::vector<InstanceFrames>& results, std::vector<Instance>& instances)
    {
        // The UART is parsed first and the script second, so both vectors hold the UART at 0 and
        // the script at 1. The first text that fails ends the call with its error and leaves
        // results untouched.
        std::string error;
        instances.clear();
        for (const std::string& text : {std::string(kUart), "script:" + script}) {
            auto inst = parseInstance(text, error);
            if (!inst)
                return error;
            instances.push_back(std::move(*inst));
        }
        // A failure to name the instances is returned just like a parse error.
        if (!nameInstances(instances, {}, error))
            return error;
        // Gives one InstanceFrames per instance, in the order of instances. A script that fails
        // while decoding puts its message in its own entry's error.
        results = decodeInstances(instances, samples, kPeriod);
        return {};
    }

    // The script's rows as "start end kind value flags" lines.
    static std::vector<std::string> rows(const InstanceFrames& r, const Instance& inst)
    {
        // Kinds come from the instance's own protocol, indexed by f.kind. A row with no value and
        // no flags ends in two spaces, as in "20 20 mark  ".
        std::vector<std::string> out;
        for (const Frame& f : r.frames.rows)
            out.push_back(std::to_string(f.start) + " " + std::to_string(f.end) + " " + inst.protocol->kinds[f.kind] +
                          " " + valueText(r.frames, f) + " " + flagsText(*inst.protocol, f.flags));
        return out;
    }

    std::filesystem::path dir_;
};

// The words script groups the UART's bytes: each row runs from the first
// byte of a word to the space after it, marked when a byte had a fault;
// finish() adds the byte count; rows come out in time order.
TEST_F(ScriptDecoders, GroupsTheLowerDecodersRows)
{
    // Ten bytes, with 'd' given a low stop bit; the spaces end the words.
    const auto samples = uartLine("ab cde fg ", "d");
    std::vector<InstanceFrames> r;
    std::vector<Instance> inst;
    ASSERT_EQ(decode(samples, std::string("file=") + NX_TEST_SCRIPTS + "/words.py,on=UART", r, inst), "");
    ASSERT_EQ(r[0].error, "");
    ASSERT_EQ(r[1].error, "");
    EXPECT_EQ(inst[1].name, "Words");
    const auto& uart = r[0].frames.rows;
    const auto& uartKinds = inst[0].protocol->kinds;
    std::vector<const Frame*> data;
    for (const Frame& f : uart)
        if (uartKinds[f.kind] == "data")
            data.push_back(&f);
    // The data rows a b space c d e space f g space are 0 to 9, so the damaged 'd' is at 4.
    ASSERT_EQ(data.size(), 10u);
    ASSERT_NE(data[4]->flags, 0u); // the damaged 'd'
    auto span = [&](int first, int last) { return std::to_string(data[first]->start) + " " + std::to_string(data[last]->end); };
    // finish() reports the 10 bytes as 0x0A at sample 0, so that row sorts first. Each word's span
    // ends at the space after it, and only cde carries the damage flag.
    const std::vector<std::string> want = {
        "0 0 bytes 0x0A ",
        span(0, 2) + " word ab ",
        span(3, 6) + " word cde damaged",
        span(7, 9) + " word fg ",
    };
    EXPECT_EQ(rows(r[1], inst[1]), want);
    // Settings reach __init__: case=upper and another separator.
    ASSERT_EQ(decode(samples, std::string("file=") + NX_TEST_SCRIPTS + "/words.py,on=UART,case=upper,separator=101",
                     r, inst),
              "");
    // rows[1] is the first word row, after the count row at sample 0; with case=upper it reads AB
    // CD.
    ASSERT_GE(r[1].frames.rows.size(), 2u);
    EXPECT_EQ(valueText(r[1].frames, r[1].frames.rows[1]), "AB CD");
}

// What a frame holds, and the settings dict with its types, as the script sees them.
TEST_F(ScriptDecoders, TheScriptSeesFramesAndSettingsAsTyped)
{
    // The class defaults give each setting its type: an int, a float, a text and a list of
    // choices. The script answers only the first frame it gets.
    const std::string path = write("seen.py", R"(class Decoder:
    settings = {"n": 3, "x": 0.5, "s": "a b", "c": ["p", "q"]}
    def __init__(self, settings):
        self.settings = settings
        self.first = True
    def decode(self, f):
        if not self.first:
            return None
        self.first = False
        seen = (f.start, f.end, f.kind, f.decoder, f.line, f.value, f.flags)
        return [{"start": f.start, "end": f.end, "kind": "frame", "value": repr(seen)},
                {"start": f.start, "end": f.end, "kind": "settings", "value": repr(sorted(self.settings.items()))}]
)");
    const auto samples = uartLine("A");
    std::vector<InstanceFrames> r;
    std::vector<Instance> inst;
    // n, x and c override their defaults, s keeps "a b", and name=Mine names the instance.
    ASSERT_EQ(decode(samples, "file=" + path + ",on=UART,n=-7,x=2.25,c=q,name=Mine", r, inst), "");
    ASSERT_EQ(r[1].error, "");
    ASSERT_EQ(r[1].frames.rows.size(), 2u);
    const Frame& first = r[0].frames.rows[0];
    const std::string at = "(" + std::to_string(first.start) + ", " + std::to_string(first.end) + ", ";
    // The first UART row, the byte 'A', reaches the script with its start and end, kind data,
    // decoder and line UART, value 65 and no flags.
    EXPECT_EQ(valueText(r[1].frames, r[1].frames.rows[0]), at + "'data', 'UART', 'UART', 65, ())");
    // Settings arrive typed: -7 as an int, 2.25 as a float, and c as the chosen text.
    EXPECT_EQ(valueText(r[1].frames, r[1].frames.rows[1]), "[('c', 'q'), ('n', -7), ('s', 'a b'), ('x', 2.25)]");
    EXPECT_EQ(inst[1].name, "Mine");
    // text() lists every setting in the order the class declares them, fills in the default for s
    // and puts name last.
    EXPECT_EQ(inst[1].text(), "script:file=" + path + ",on=UART,n=-7,x=2.25,s=a b,c=q,name=Mine");
}

// Values as the table writes ours, and rows given out of order sorted.
TEST_F(ScriptDecoders, ValuesAndOrderOfRows)
{
    // decode() adds nothing. finish() alone returns five rows out of start order, with an int, a
    // text, no value and the largest value.
    const std::string path = write("values.py", R"(class Decoder:
    def __init__(self, settings):
        pass
    def decode(self, f):
        return None
    def finish(self):
        return [{"start": 30, "end": 31, "kind": "wide", "value": 0x1234},
                {"start": 10, "end": 12, "kind": "small", "value": 5, "flags": ["x", "y"]},
                {"start": 20, "end": 20, "kind": "mark"},
                {"start": 10, "end": 11, "kind": "text", "value": "hi, there", "flags": ("y",)},
                {"start": 40, "end": 40, "kind": "big", "value": 2**64 - 1}]
)");
    std::vector<InstanceFrames> r;
    std::vector<Instance> inst;
    ASSERT_EQ(decode(uartLine("A"), "file=" + path + ",on=UART", r, inst), "");
    ASSERT_EQ(r[1].error, "");
    // Rows are sorted by start, and the two rows at 10 come out in the order finish() gave them.
    // Integers print as hex with at least two digits, 2**64 - 1 is accepted, a text keeps its
    // comma, a missing value is empty, and flags from a list or a tuple print space-separated.
    const std::vector<std::string> want = {"10 12 small 0x05 x y", "10 11 text hi, there y", "20 20 mark  ",
                                           "30 31 wide 0x1234 ", "40 40 big 0xFFFFFFFFFFFFFFFF "};
    EXPECT_EQ(rows(r[1], inst[1]), want);
}

TEST_F(ScriptDecoders, BadScriptsAreRefusedWithFileAndLine)
{
    struct Case {
        const char* content;
        const char* error; // after "script: PATH"
    };
    const Case cases[] = {
        {"class Decoder:\n    def decode(self, f)\n        pass\n", ":2: SyntaxError: expected ':'"},
        {"x = 1\n", ":1: defines no class Decoder"},
        {"Decoder = 3\n", ":1: defines no class Decoder"},
        {"import nx_no_such_module\n", ":1: ModuleNotFoundError: No module named 'nx_no_such_module'"},
        {"\nclass Decoder:\n    settings = [1]\n    def decode(self, f): pass\n", ":3: settings must be a dict"},
        {"class Decoder:\n    settings = {'a': None}\n    def decode(self, f): pass\n",
         ":2: settings['a']: a default is an int, a float, a string or a list of choices, not NoneType"},
        {"class Decoder:\n    settings = {'on': 1}\n    def decode(self, f): pass\n", ":2: settings: 'on' cannot be a key"},
        {"class Decoder:\n    settings = {'m': []}\n    def decode(self, f): pass\n",
         ":2: settings['m']: a list of choices needs at least one"},
        {"class Decoder:\n    settings = {'t': 'a,b'}\n    def decode(self, f): pass\n", ":2: settings['t']: a text"},
        {"class Decoder:\n    pass\n", ":1: class Decoder has no method decode"},
        {"class Decoder:\n    name = 7\n    def decode(self, f): pass\n", ":2: name must be a non-empty string"},
        {"1/0\nclass Decoder:\n    def decode(self, f): pass\n", ":1: ZeroDivisionError: division by zero"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = write("bad" + std::to_string(k++) + ".py", c.content);
        std::string error;
        EXPECT_FALSE(parseInstance("script:file=" + path + ",on=UART", error)) << c.content;
        // rfind from 0 returning 0 means the error begins with this prefix; only the start is
        // compared, so a longer message still matches.
        EXPECT_EQ(error.rfind("script: " + path + c.error, 0), 0u) << error;
    }
    std::string error;
    // A module beside the script, imported by it, with a syntax error: named by its own file and line.
    const std::string helper = write("nx_helper_bad.py", "x = 1\ndef f(:\n");
    const std::string importer = write("importer.py", "import nx_helper_bad\nclass Decoder:\n    def decode(self, f): pass\n");
    EXPECT_FALSE(parseInstance("script:file=" + importer + ",on=UART", error));
    EXPECT_EQ(error.rfind("script: " + helper + ":2: SyntaxError", 0), 0u) << error;
    // A missing file and an instance with no file= are refused too, each with its own message.
    EXPECT_FALSE(parseInstance("script:file=" + (dir_ / "none.py").string() + ",on=UART", error));
    EXPECT_NE(error.find("none.py: cannot read the script"), std::string::npos) << error;
    EXPECT_FALSE(parseInstance("script:on=UART", error));
    EXPECT_NE(error.find("file=PATH"), std::string::npos) << error;
}

// A script that fails while decoding stops with its file, line and message,
// keeping its rows so far; the UART beside it decodes in full.
TEST_F(ScriptDecoders, FailuresWhileDecodingStopTheScriptOnly)
{
    // Each case gives the methods after "class Decoder:", the start of the error after "NAME:
    // PATH", and how many rows the script keeps.
    struct Case {
        const char* body; // the methods of class Decoder
        const char* error; // after "NAME: PATH"
        std::size_t rowsKept;
    };
    const Case cases[] = {
        {"    def decode(self, f):\n"
         "        self.n = getattr(self, 'n', 0) + 1\n"
         "        if self.n == 3:\n"
         "            return {'start': f.start, 'end': f.end, 'kind': 'x', 'value': 1 // 0}\n"
         "        return {'start': f.start, 'end': f.end, 'kind': 'x'}\n",
         ":5: ZeroDivisionError: integer division or modulo by zero", 2},
        {"    def __init__(self, settings):\n        raise ValueError('no address')\n"
         "    def decode(self, f): pass\n",
         ":3: ValueError: no address", 0},
        {"    def decode(self, f):\n        return 5\n", ":2: decode returned a int, not None, a dict or a list of dicts", 0},
        {"    def decode(self, f):\n        return [{'start': 1, 'end': 2}]\n", ":2: decode returned a row without 'kind'", 0},
        {"    def decode(self, f):\n        return {'start': 5, 'end': 4, 'kind': 'k'}\n",
         ":2: decode returned a row whose end is before its start", 0},
        {"    def decode(self, f):\n        return {'start': 1, 'end': 2, 'kind': 'k', 'value': -1}\n",
         ":2: decode returned a 'value' outside 0..2**64-1", 0},
        {"    def decode(self, f):\n        return {'start': -1, 'end': 2, 'kind': 'k'}\n",
         ":2: decode returned a row without 'start' and 'end' as sample numbers", 0},
        {"    def decode(self, f):\n        return {'start': 1, 'end': 2, 'kind': 'two words'}\n",
         ":2: decode returned a kind that is not a non-empty string without spaces or commas: 'two words'", 0},
        {"    def decode(self, f):\n        return {'start': f.start, 'end': f.end, 'kind': 'k'}\n"
         "    def finish(self):\n        raise KeyError('done')\n",
         ":5: KeyError: 'done'", 4},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = write("fail" + std::to_string(k++) + ".py", std::string("class Decoder:\n") + c.body);
        std::vector<InstanceFrames> r;
        std::vector<Instance> inst;
        // Reading the instances succeeds in every case. Each failure, the one in __init__
        // included, shows up only in the script's result.
        ASSERT_EQ(decode(uartLine("abcd"), "file=" + path + ",on=UART,name=Mine", r, inst), "") << c.body;
        // The UART beside the failing script keeps its four rows for abcd.
        EXPECT_EQ(r[0].error, "");
        EXPECT_EQ(r[0].frames.rows.size(), 4u);
        // The error starts with the instance name Mine, then the script's path, line and message.
        EXPECT_EQ(r[1].error.rfind("Mine: " + path + c.error, 0), 0u) << r[1].error;
        EXPECT_EQ(r[1].frames.rows.size(), c.rowsKept) << c.body;
    }
}

// Reading a script again takes the changed file; a file that no longer
// loads leaves the last good one in use.
TEST_F(ScriptDecoders, ReloadTakesTheChangedFile)
{
    // %s becomes the row kind, so each row shows which version of the file ran.
    const char* version = "class Decoder:\n    def __init__(self, s): pass\n"
                          "    def decode(self, f):\n        return {'start': f.start, 'end': f.end, 'kind': '%s'}\n";
    // 512 bytes hold the format with a three-letter kind.
    char text[512];
    std::snprintf(text, sizeof text, version, "old");
    const std::string path = write("changing.py", text);
    std::vector<InstanceFrames> r;
    std::vector<Instance> inst;
    ASSERT_EQ(decode(uartLine("a"), "file=" + path + ",on=UART", r, inst), "");
    EXPECT_NE(rows(r[1], inst[1]).at(0).find(" old "), std::string::npos);
    std::snprintf(text, sizeof text, version, "new");
    write("changing.py", text);
    ASSERT_EQ(decode(uartLine("a"), "file=" + path + ",on=UART", r, inst), "");
    // Rewriting the file alone changes nothing: the old version stays in use until loadScript
    // reads the file again.
    EXPECT_NE(rows(r[1], inst[1]).at(0).find(" old "), std::string::npos); // not read again by itself
    std::string error;
    // true makes loadScript read the file anew. A null result means it failed, with the reason in
    // error.
    ASSERT_NE(nx::script::loadScript(path, true, error), nullptr) << error;
    ASSERT_EQ(decode(uartLine("a"), "file=" + path + ",on=UART", r, inst), "");
    EXPECT_NE(rows(r[1], inst[1]).at(0).find(" new "), std::string::npos);
    write("changing.py", "class Decoder(:\n");
    // A file with a syntax error is refused, and the version loaded before it stays in use.
    EXPECT_EQ(nx::script::loadScript(path, true, error), nullptr);
    EXPECT_NE(error.find(":1: SyntaxError"), std::string::npos) << error;
    ASSERT_EQ(decode(uartLine("a"), "file=" + path + ",on=UART", r, inst), "");
    EXPECT_NE(rows(r[1], inst[1]).at(0).find(" new "), std::string::npos);
}

// A script the trust check refuses is not read, with the check's reason.
TEST_F(ScriptDecoders, TrustDecidesWhetherAScriptRuns)
{
    const std::string path = write("trusted.py", "class Decoder:\n    def decode(self, f): pass\n");
    std::vector<std::string> asked;
    // The check gets the path, the file's content and a reason to fill in; returning false refuses
    // the script. Only the first 13 characters of the content are recorded.
    nx::script::setScriptTrust([&](const std::string& p, const std::string& content, std::string& why) {
        asked.push_back(p + "|" + content.substr(0, 13));
        why = "not added on this machine";
        return false;
    });
    std::string error;
    EXPECT_FALSE(parseInstance("script:file=" + path + ",on=UART", error));
    EXPECT_EQ(error, "script: " + path + ": not added on this machine");
    // The check was asked exactly once, for this path and this file's text.
    EXPECT_EQ(asked, std::vector<std::string>{path + "|class Decoder"});
    nx::script::setScriptTrust(nullptr);
    // With no check set, the same script is accepted.
    EXPECT_TRUE(parseInstance("script:file=" + path + ",on=UART", error)) << error;
}

} // namespace
