// nxcli --jsonl: every line parses as one JSON object, and each object says
// what the CSV (or the text) of the same run says, cell by cell.
#include "json_lines.h"
#include "options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads a whole file as bytes; it gives an empty string if the file cannot be opened.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// getline drops each newline, so a trailing newline adds no empty last line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// One CSV line's fields, quotes undone.
std::vector<std::string> csvFields(const std::string& line)
{
    // Starts with one empty field, so an empty line gives one empty field and a trailing comma
    // adds another.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and any other quote ends
            // quoting; outside, a quote opens quoting even mid-field. For example, a,"b,""c"""
            // gives a and b,"c".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Failures are recorded without stopping the test, and a line that is not an object yields an
// empty QJsonObject.
QJsonObject parseObject(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(doc.isObject()) << line;
    return doc.object();
}

// The unsigned char cast keeps std::tolower defined for bytes above 127.
std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Seconds from a table time such as "+12.34us" or "-1.5ms".
double seconds(const std::string& text)
{
    // stod reports how many characters it used, and the rest is the unit; anything other than ns,
    // us or ms counts as seconds. "-1.5ms" gives -1.5 times 1e-3, which is -0.0015.
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    const std::string unit = text.substr(used);
    const double scale = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1.0;
    return v * scale;
}

struct CliOutput {
    // status stays -1 when the process did not exit normally.
    int status = -1;
    std::string out;
};

class JsonLinesCli : public ::testing::Test {
protected:
    // Runs once for the whole suite: the 100K captures of the default and protocols scenes are
    // made here and shared by every test.
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/nxjsonlXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ASSERT_EQ(nxcli("--demo capture --depth 100K --out " + path("default.nxc")).status, 0);
        ASSERT_EQ(nxcli("--demo --demo-scene protocols capture --depth 100K --out " + path("protocols.nxc")).status, 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string path(const char* name) { return (dir_ / name).string(); }

    // stderr is discarded and stdout goes to one shared file that each run rewrites; the shell
    // splits args into words.
    static CliOutput nxcli(const std::string& args)
    {
        const std::string out = path("stdout");
        const int raw = std::system(("NXCLI_VIRTUAL_CLOCK=1 '" + std::string(NXCLI_PATH) + "' " + args + " >'" + out +
                                     "' 2>/dev/null </dev/null")
                                        .c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out)};
    }

    // Runs `args` once for CSV and once with --jsonl, and checks that each
    // JSON object holds its CSV row: same keys in lower case, numbers for
    // sample numbers, numeric values and times, null for empty cells, flags
    // as an array of their words. Returns the objects.
    static std::vector<QJsonObject> compareWithCsv(const std::string& args, const std::string& valueFormat)
    {
        const CliOutput csv = nxcli(args);
        const CliOutput jsonl = nxcli(args + " --jsonl");
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(jsonl.status, 0);
        const auto rows = splitLines(csv.out);
        const auto objects = splitLines(jsonl.out);
        EXPECT_FALSE(rows.empty());
        // The CSV has a header line that the JSON lacks, so there must be one more row than
        // objects. On a mismatch, the empty result makes the callers' size checks fail.
        if (rows.empty() || objects.size() + 1 != rows.size()) {
            ADD_FAILURE() << "one object a CSV row: " << objects.size() << " objects, " << rows.size() << " lines";
            return {};
        }
        const auto header = csvFields(rows[0]);
        // Objects are collected even when checks on them fail, so callers can run their own
        // checks.
        std::vector<QJsonObject> parsed;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const QJsonObject o = parseObject(objects[i]);
            parsed.push_back(o);
            const auto cells = csvFields(rows[i + 1]);
            // Each object must have exactly one key per column.
            EXPECT_EQ(static_cast<std::size_t>(o.size()), header.size()) << objects[i];
            for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
                const std::string key = lowered(header[c]);
                const std::string& cell = cells[c];
                const QJsonValue v = o.value(QString::fromStdString(key));
                SCOPED_TRACE(key + " of " + rows[i + 1] + " / " + objects[i]);
                // flags is tested first, so an empty flags cell must be an empty array rather than
                // null.
                if (key == "flags") {
                    EXPECT_TRUE(v.isArray());
                    QStringList words;
                    for (const QJsonValue w : v.toArray())
                        words << w.toString();
                    // The words of the array, joined by single spaces, must give back the cell
                    // text.
                    EXPECT_EQ(words.join(' ').toStdString(), cell);
                } else if (cell.empty()) {
                    EXPECT_TRUE(v.isNull());
                } else if (key == "start" || key == "end" || key == "sample") {
                    // Qt keeps every JSON number as a double, hence isDouble for sample numbers.
                    EXPECT_TRUE(v.isDouble());
                    EXPECT_EQ(v.toInteger(), std::stoll(cell));
                } else if (key == "time") {
                    EXPECT_TRUE(v.isDouble());
                    // Table times are rounded text, so the object's seconds need only agree within
                    // 1% plus 1e-9.
                    EXPECT_NEAR(v.toDouble(), seconds(cell), std::abs(seconds(cell)) * 1e-2 + 1e-9);
                } else if (key == "value" && v.isDouble()) {
                    // A number: as the CSV writes it in this format.
                    const bool prefixed = cell.rfind("0x", 0) == 0;
                    // A 0x prefix, or the hex or decoder format, reads the cell as base 16, the
                    // binary format as base 2, and anything else as base 10: "0x3C" gives 60. In
                    // ascii format, no value may come out as a number.
                    const int base = prefixed || valueFormat == "hex" || valueFormat == "decoder" ? 16 : valueFormat == "binary" ? 2 : 10;
                    EXPECT_EQ(static_cast<unsigned long long>(v.toDouble()),
                              std::stoull(prefixed ? cell.substr(2) : cell, nullptr, base));
                    EXPECT_NE(valueFormat, "ascii");
                } else {
                    EXPECT_TRUE(v.isString());
                    EXPECT_EQ(v.toString().toStdString(), cell);
                }
            }
        }
        return parsed;
    }

    static std::filesystem::path dir_;
};

std::filesystem::path JsonLinesCli::dir_;

TEST(JsonObject, StringsParseBackUnchanged)
{
    // Quotes, backslashes, control characters and UTF-8 bytes must all survive escaping and parse
    // back unchanged.
    const std::string awkward = "quote \" backslash \\ tab \t newline \n bell \x07 umlaut \xC3\xBC end";
    const std::string line =
        nx::cli::JsonObject().text("a", awkward).textOrNull("b", "").number("c", 0.1).number("d", std::int64_t{-3})
            .number("e", std::uint64_t{4294967295u}).number("f", std::nan("")).words("g", "  read  NACK ").line();
    // Escaped newlines leave the object's own final newline as the only one.
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const QJsonObject o = parseObject(line);
    // textOrNull with an empty text and number with NaN both write null, and words splits on
    // spaces and drops empty words. 4294967295, which is 2^32-1, must stay exact.
    EXPECT_EQ(o["a"].toString().toStdString(), awkward);
    EXPECT_TRUE(o["b"].isNull());
    EXPECT_EQ(o["c"].toDouble(), 0.1);
    EXPECT_EQ(o["d"].toInteger(), -3);
    EXPECT_EQ(o["e"].toInteger(), 4294967295ll);
    EXPECT_TRUE(o["f"].isNull());
    EXPECT_EQ(o["g"].toArray(), QJsonArray({"read", "NACK"}));
}

TEST(JsonObject, OnlyDecodeMeasureAndScanTakeIt)
{
    // --jsonl is accepted for decode, measure, scan, stats and compare; the three refused commands
    // all get the same message.
    EXPECT_TRUE(nx::cli::parseCommandLine({"--demo", "scan", "--jsonl"}).error.empty());
    EXPECT_TRUE(nx::cli::parseCommandLine({"--demo", "measure", "--jsonl"}).error.empty());
    EXPECT_TRUE(nx::cli::parseCommandLine({"--demo", "decode", "--i2c", "A0,A1", "--table", "--jsonl"}).error.empty());
    EXPECT_TRUE(nx::cli::parseCommandLine({"--demo", "stats", "--channel", "A0", "--jsonl"}).error.empty());
    EXPECT_TRUE(nx::cli::parseCommandLine({"compare", "a.nxc", "b.nxc", "--jsonl"}).error.empty());
    const std::vector<std::vector<std::string>> others = {
        {"--demo", "capture", "--out", "x.csv", "--jsonl"},
        {"--demo", "render", "--out", "x.png", "--width", "100", "--height", "100", "--jsonl"},
        {"--demo", "frame", "--jsonl"}};
    for (const auto& args : others)
        EXPECT_EQ(nx::cli::parseCommandLine(args).error, "--jsonl is for decode, measure, scan, stats and compare") << args[1];
}

TEST_F(JsonLinesCli, FrameListMatchesTheCsv)
{
    const auto objects = compareWithCsv("decode --in " + path("default.nxc") +
                                            " --i2c A0,A1 --uart A2,115200 --spi A3,A4,A5,A6",
                                        "hex");
    ASSERT_GT(objects.size(), 500u);
    int nacks = 0;
    // Counts the I2C objects whose value is the number 60 and whose flags hold NACK; each bool
    // adds as 0 or 1.
    for (const QJsonObject& o : objects)
        nacks += o["decoder"] == "I2C" && o["value"] == 0x3C && o["flags"].toArray().contains("NACK");
    EXPECT_GT(nacks, 0) << "the NACKed address 0x3C arrives as the number 60";
}

TEST_F(JsonLinesCli, FrameListOfFrameworkDecodersMatchesTheCsv)
{
    const auto objects = compareWithCsv(
        "decode --in " + path("protocols.nxc") + " --decoder can:rx=A7,bitrate=125000 --decoder lin:rx=A8,baud=19200",
        "hex");
    EXPECT_GT(objects.size(), 20u);
}

TEST_F(JsonLinesCli, TableMatchesTheCsvInEveryFormat)
{
    // Each value format changes the CSV's value cells, and compareWithCsv reads them back in that
    // format's base.
    for (const char* format : {"decoder", "hex", "decimal", "binary", "ascii"}) {
        SCOPED_TRACE(format);
        const auto objects = compareWithCsv("decode --in " + path("default.nxc") +
                                                " --i2c A0,A1 --uart A2,115200 --table --format " + format,
                                            format);
        ASSERT_GT(objects.size(), 100u);
    }
    // A search keeps the rows the CSV keeps.
    const auto found = compareWithCsv(
        "decode --in " + path("default.nxc") + " --i2c A0,A1 --table --search nack --format decimal", "decimal");
    ASSERT_FALSE(found.empty());
    // --search nack must keep only the rows flagged NACK.
    for (const QJsonObject& o : found)
        EXPECT_TRUE(o["flags"].toArray().contains("NACK"));
}

TEST_F(JsonLinesCli, MeasureGivesNumbersBesideThePaneText)
{
    // M1 and M2 are 240 samples apart, and an interval of 120us means 0.5us per sample.
    const std::string args = "measure --in " + path("default.nxc") +
                             " --mark M1=904 --mark M2=1144 --measurement interval:M1:M2 --measurement rate:M2:M1"
                             " --measurement transitions:M1:M2:A0 --measurement cycles:T:M2:A0";
    const CliOutput text = nxcli(args);
    const CliOutput jsonl = nxcli(args + " --jsonl");
    ASSERT_EQ(text.status, 0);
    ASSERT_EQ(jsonl.status, 0);
    const auto lines = splitLines(text.out);
    const auto objects = splitLines(jsonl.out);
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(objects.size(), 4u);
    std::vector<QJsonObject> o;
    for (std::size_t i = 0; i < 4; ++i) {
        o.push_back(parseObject(objects[i]));
        // The pane's line is made of the object's texts.
        const std::string channel = o[i]["channel"].isNull() ? "" : o[i]["channel"].toString().toStdString() + "  ";
        // The channel and its two trailing spaces appear only for measurements that have a
        // channel.
        EXPECT_EQ(lines[i], "  " + o[i]["measurement"].toString().toStdString() + "  " + channel +
                                o[i]["from"].toString().toStdString() + " - " + o[i]["to"].toString().toStdString() +
                                " = " + o[i]["text"].toString().toStdString());
    }
    EXPECT_EQ(o[0]["from_sample"].toInteger(), 904);
    EXPECT_EQ(o[0]["to_sample"].toInteger(), 1144);
    EXPECT_EQ(o[0]["unit"], "s");
    EXPECT_EQ(o[0]["text"], "120.00us");
    EXPECT_NEAR(o[0]["value"].toDouble(), 120e-6, 1e-12);
    EXPECT_EQ(o[1]["unit"], "Hz");
    // rate runs from M2 back to M1, which is -240 samples or -120us, so the value is 1/-120e-6
    // truncated: -8333.
    EXPECT_EQ(o[1]["value"].toDouble(), std::trunc(1.0 / (-240 * 0.5e-6)));
    // transitions has no unit, and its value and text are the same integer.
    EXPECT_TRUE(o[2]["unit"].isNull());
    EXPECT_EQ(o[2]["channel"], "A0");
    EXPECT_EQ(std::to_string(o[2]["value"].toInteger()), o[2]["text"].toString().toStdString());
    // cycles measures from T, the centre point.
    EXPECT_EQ(o[3]["from"], "T");
    EXPECT_EQ(std::to_string(o[3]["value"].toInteger()), o[3]["text"].toString().toStdString());
}

TEST_F(JsonLinesCli, CompareAndStatsGiveOneObjectALine)
{
    // The two scenes' captures differ on many channels.
    const std::string args = "compare " + path("default.nxc") + " " + path("protocols.nxc");
    const CliOutput text = nxcli(args);
    const CliOutput jsonl = nxcli(args + " --jsonl");
    // The two captures differ, so both runs must report the difference with the same status.
    EXPECT_EQ(jsonl.status, text.status);
    const auto lines = splitLines(text.out);
    const auto objects = splitLines(jsonl.out);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(objects.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject o = parseObject(objects[i]);
        // Each object holds just ch, differing and first, and the text line is those three values
        // joined by spaces.
        EXPECT_EQ(o.size(), 3);
        EXPECT_EQ(lines[i], o["ch"].toString().toStdString() + " " + std::to_string(o["differing"].toInteger()) + " " +
                                std::to_string(o["first"].toInteger()));
    }
    const CliOutput stats = nxcli("stats --in " + path("default.nxc") + " --channel A0");
    const CliOutput statsJsonl = nxcli("stats --in " + path("default.nxc") + " --channel A0 --jsonl");
    // stats writes the same single JSON object line with or without --jsonl.
    EXPECT_EQ(statsJsonl.out, stats.out);
    ASSERT_EQ(splitLines(statsJsonl.out).size(), 1u);
    EXPECT_EQ(parseObject(statsJsonl.out)["channel"], "A0");
}

TEST_F(JsonLinesCli, ScanListsEachInstrument)
{
    // --demo=2 gives two simulated instruments, each listed with its index.
    const CliOutput text = nxcli("--demo=2 scan");
    const CliOutput jsonl = nxcli("--demo=2 scan --jsonl");
    ASSERT_EQ(jsonl.status, 0);
    const auto lines = splitLines(text.out);
    const auto objects = splitLines(jsonl.out);
    ASSERT_EQ(objects.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const QJsonObject o = parseObject(objects[i]);
        EXPECT_EQ(o["index"].toInteger(), static_cast<qint64>(i));
        EXPECT_EQ(lines[i], std::to_string(i) + " " + o["name"].toString().toStdString() + " firmware " +
                                o["firmware"].toString().toStdString());
    }
}

} // namespace
