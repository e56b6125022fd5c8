#include "nx/files/DataImport.h"

#include "LineReader.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <charconv>
#include <memory>
#include <optional>
#include <vector>

namespace nx::files {

namespace {

// A longer line fails the read as "longer than 1 MiB".
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// One column of the sample lines.
struct Column {
    std::string title;
    bool value = false; // a record's value column ("0x..."), else a member level
    int channel = -1;   // of a member column
};

struct Failure {
    std::string message;
};

// A field as the error shows it: quoted, cut short, and with every byte
// that is not printable ASCII written as \xNN.
std::string inQuotes(std::string_view s)
{
    constexpr std::size_t kShown = 40;
    static const char hex[] = "0123456789ABCDEF";
    std::string q = "'";
    // Only the first 40 bytes are shown and "..." marks the cut; e.g. a tab shows as \x09.
    for (char ch : s.substr(0, kShown)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            q += ch;
        } else {
            q += "\\x";
            q += hex[c >> 4];
            q += hex[c & 15];
        }
    }
    return q + (s.size() > kShown ? "...'" : "'");
}

// Splits at commas into `fields` (views into `line`).
void split(std::string_view line, std::vector<std::string_view>& fields)
{
    // An empty line still gives one empty field, and k commas give k + 1 fields, so fields_[0]
    // exists for every caller.
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

template <typename T>
bool parseDecimal(std::string_view s, T& out)
{
    // Over 12 characters is refused before parsing. For the unsigned T used here, from_chars also
    // fails on a sign or a value out of range. The ptr check refuses trailing text such as "12a".
    if (s.empty() || s.size() > 12)
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool isHexValue(std::string_view s)
{
    // Accepts 0x or 0X and one to eight hex digits, e.g. "0x1F", but not "0x" or "0x123456789".
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return false;
    for (char c : s.substr(2))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The 8-bit name bytes as written back to characters 0..255.
std::u16string fromBytes(std::string_view s)
{
    std::u16string u;
    u.reserve(s.size());
    // Each byte becomes the character of the same value, the reverse of nameBytes for names whose
    // characters are all within 0..255.
    for (char c : s)
        u.push_back(static_cast<unsigned char>(c));
    return u;
}

std::optional<std::int32_t> rateOfLabel(std::string_view label)
{
    // The label's position in rateList becomes the capture's rateIndex.
    for (std::size_t i = 0; i < rateList.size(); ++i)
        if (label == rateList[i].label)
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(const std::array<std::u16string, 32>& names) : names_(names) {}

    std::optional<Failure> header(std::size_t n, std::string_view line, CaptureRecord& c);
    // Column kinds come from the first sample line; later lines must match.
    std::optional<Failure> sample(std::string_view line, std::uint32_t s, std::uint32_t& word);
    std::size_t columns() const { return columns_.size(); }
    std::vector<std::string>& warnings() { return warnings_; }

private:
    std::optional<Failure> learnKinds();
    int namedChannel(const std::string& title) const;

    const std::array<std::u16string, 32>& names_;
    std::vector<Column> columns_;
    std::vector<std::string_view> fields_;
    std::vector<std::string> warnings_;
    bool kindsKnown_ = false;
};

std::optional<Failure> Parser::header(std::size_t n, std::string_view line, CaptureRecord& c)
{
    if (n == 1) {
        if (line != "Sample Rate,Trigger Sample")
            return Failure{"expected 'Sample Rate,Trigger Sample', found " + inQuotes(line)};
        return std::nullopt;
    }
    if (n == 2) {
        // The last comma splits, so a label that itself holds commas still parses, e.g. "x,y,100"
        // gives the label "x,y" and trigger 100.
        const std::size_t comma = line.rfind(',');
        if (comma == std::string_view::npos)
            return Failure{"expected '<rate label>,<trigger sample>', found " + inQuotes(line)};
        const auto rate = rateOfLabel(line.substr(0, comma));
        if (!rate)
            return Failure{"unknown rate label " + inQuotes(line.substr(0, comma))};
        std::uint32_t trigger = 0;
        if (!parseDecimal(line.substr(comma + 1), trigger))
            return Failure{"the trigger sample " + inQuotes(line.substr(comma + 1)) + " is not a sample number"};
        c.rateIndex = *rate;
        c.triggerSample = trigger;
        return std::nullopt;
    }
    split(line, fields_);
    if (fields_[0] != "Sample Number")
        return Failure{"expected the column titles, starting with 'Sample Number', found " + inQuotes(line)};
    // Titles are only stored here; whether each is a value or a member column is learned from the
    // first sample line.
    for (std::size_t i = 1; i < fields_.size(); ++i)
        columns_.push_back(Column{std::string(fields_[i])});
    return std::nullopt;
}

int Parser::namedChannel(const std::string& title) const
{
    // The names table is tried on all channels before the fixed labels, so a user name equal to
    // another channel's label wins.
    const std::u16string name = fromBytes(title);
    for (int ch = 0; ch < kChannelCount; ++ch)
        if (names_[static_cast<std::size_t>(ch)] == name)
            return ch;
    for (int ch = 0; ch < kChannelCount; ++ch)
        if (channelLabel(ch) == name)
            return ch;
    return -1;
}

// A member column belongs to the channel the name table gives its title, or
// else to the channel whose fixed label ("A"k, "B"k) it is. A title neither
// knows (the file was written under other names) takes the first channel, in
// list order, that no column of the file names: the member order of the
// default bus, so its export reads back whatever its names were. Columns of
// one title share their channel.
std::optional<Failure> Parser::learnKinds()
{
    std::uint32_t named = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& col = columns_[i];
        // The kind comes from the first sample line's field, not the title: a field like 0x...
        // makes a value column.
        col.value = isHexValue(fields_[i + 1]);
        if (col.value)
            continue;
        // Column 2 must hold a value; a 0/1 field there fails the whole read.
        if (i == 0)
            return Failure{"the first column after 'Sample Number' must be a record's value (0x...), found " +
                           inQuotes(fields_[1])};
        col.channel = namedChannel(col.title);
        // Each channel a title names is marked in named, so it is not handed out again below.
        if (col.channel >= 0)
            named |= 1u << col.channel;
    }
    std::size_t nextRow = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& col = columns_[i];
        if (col.value || col.channel >= 0)
            continue;
        // A repeated unknown title takes the channel already given to its first occurrence.
        for (std::size_t j = 0; j < i && col.channel < 0; ++j)
            if (!columns_[j].value && columns_[j].title == col.title)
                col.channel = columns_[j].channel;
        if (col.channel >= 0)
            continue;
        // e.g. if named holds channelOfRow[0] and [1], the first unknown title takes
        // channelOfRow[2] and marks it, so the next moves on to [3].
        while (nextRow < channelOfRow.size() && (named & (1u << channelOfRow[nextRow])) != 0)
            ++nextRow;
        if (nextRow == channelOfRow.size())
            return Failure{"column " + std::to_string(i + 2) + " " + inQuotes(col.title) +
                           " names no channel, and every channel has a column already"};
        col.channel = channelOfRow[nextRow];
        named |= 1u << col.channel;
        const std::u16string label = channelLabel(col.channel);
        warnings_.push_back("column " + std::to_string(i + 2) + " " + inQuotes(col.title) +
                            " names no channel; read as " + std::string(label.begin(), label.end()) +
                            ", the first channel no other column names");
    }
    kindsKnown_ = true;
    return std::nullopt;
}

std::optional<Failure> Parser::sample(std::string_view line, std::uint32_t s, std::uint32_t& word)
{
    split(line, fields_);
    // Every line needs exactly one field per title plus the sample number.
    if (fields_.size() != columns_.size() + 1)
        return Failure{std::to_string(fields_.size()) + " fields, expected " + std::to_string(columns_.size() + 1)};
    std::uint32_t number = 0;
    // The number must equal the count of words so far, so a gap, a repeat or a reordering fails.
    if (!parseDecimal(fields_[0], number) || number != s)
        return Failure{"sample number " + inQuotes(fields_[0]) + ", expected " + std::to_string(s)};
    if (!kindsKnown_) {
        if (auto f = learnKinds())
            return f;
    }
    std::uint32_t seen = 0;
    word = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& col = columns_[i];
        const std::string_view f = fields_[i + 1];
        if (col.value) {
            // Value fields are checked for form only; the word is built from the member columns
            // alone.
            if (!isHexValue(f))
                return Failure{"column " + std::to_string(i + 2) + " " + inQuotes(col.title) +
                               " should hold a value like 0x1F, found " + inQuotes(f)};
            continue;
        }
        if (f != "0" && f != "1")
            return Failure{"column " + std::to_string(i + 2) + " " + inQuotes(col.title) + " should hold 0 or 1, found " +
                           inQuotes(f)};
        const std::uint32_t bit = 1u << col.channel;
        const std::uint32_t level = f[0] == '1' ? bit : 0u;
        // Several columns may carry one channel, and seen marks those already given a level on
        // this line. The levels must agree: "1" then "0" for one channel fails, "1" and "1"
        // passes. A channel with no column stays 0.
        if ((seen & bit) != 0 && (word & bit) != level)
            return Failure{"two columns of channel " + inQuotes(col.title) + " disagree"};
        seen |= bit;
        word |= level;
    }
    return std::nullopt;
}

} // namespace

DataImport readDataExport(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                          LoadControl* control)
{
    DataImport result;
    LineReader reader(kMaxLine);
    if (!reader.open(path)) {
        result.error = "cannot open: " + reader.error();
        return result;
    }
    // Clears the capture and returns a copy of result, so each early return hands back the error
    // with an empty capture.
    auto fail = [&result](std::size_t n, const std::string& message) {
        result.error = "line " + std::to_string(n) + ": " + message;
        result.capture = CaptureRecord{};
        return result;
    };

    if (control) {
        control->totalBytes.store(reader.size());
        control->bytesDone.store(0);
    }
    std::uint64_t bytesRead = 0;
    Parser parser(channelNames);
    CaptureRecord& c = result.capture;
    auto words = std::make_shared<std::vector<std::uint32_t>>();
    std::string_view line;
    std::size_t n = 0;
    for (;;) {
        const LineReader::Result r = reader.next(line);
        // n counts the End result too. A file of exactly three lines reaches End at n = 4 and
        // finishes with no samples, while a two-line file fails as ending before the titles.
        ++n;
        if (r == LineReader::Result::TooLong)
            return fail(n, "longer than 1 MiB");
        if (r == LineReader::Result::Failed)
            return fail(n, "cannot read: " + reader.error());
        if (r == LineReader::Result::End) {
            if (n <= 3)
                return fail(n, n == 1 ? "the file is empty" : "the file ends before the column titles");
            break;
        }
        if (n <= 3) {
            if (auto f = parser.header(n, line, c))
                return fail(n, f->message);
            if (n == 3) {
                // Room for every sample the file can hold: each line has at
                // least one digit, ",0" per column and a line end.
                const std::uintmax_t least = 2 + 2 * parser.columns();
                words->reserve(static_cast<std::size_t>(
                    std::min<std::uintmax_t>(reader.size() / least + 1, kMaxImportSamples)));
            }
            continue;
        }
        // One byte is counted for each line end on top of the line's own length.
        bytesRead += line.size() + 1;
        // Cancelling and progress are looked at once every 65536 lines.
        if (control && (n & 0xFFFF) == 0) {
            if (control->cancelled()) {
                result.error = kLoadCancelled;
                result.capture = CaptureRecord{};
                return result;
            }
            control->bytesDone.store(bytesRead, std::memory_order_relaxed);
        }
        // Checked before parsing, so the read fails on the first line past the limit.
        if (words->size() >= kMaxImportSamples)
            return fail(n, "more than " + std::to_string(kMaxImportSamples) + " samples");
        std::uint32_t word = 0;
        // The expected sample number is the count of words read so far.
        if (auto f = parser.sample(line, static_cast<std::uint32_t>(words->size()), word))
            return fail(n, f->message);
        words->push_back(word);
    }

    c.sampleCount = static_cast<std::uint32_t>(words->size());
    if (!words->empty()) {
        c.valid = 1;
        // The array lives as long as its vector; the capture shares both.
        c.samples = SampleArray(words, words->data());
    } else {
        // A file with titles but no sample lines gives a capture marked not valid, with no samples
        // array.
        c.valid = 0;
        c.samples = nullptr;
    }
    // Column-matching warnings are passed on only when the whole read succeeded.
    result.warnings = std::move(parser.warnings());
    result.ok = true;
    return result;
}

} // namespace nx::files
