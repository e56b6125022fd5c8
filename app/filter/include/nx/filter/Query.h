#pragma once
// The filter language: one expression over the rows of the decoded-packet
// table (and over the capture's samples, for pulse conditions), parsed once
// and evaluated by nx::filter::Matcher wherever rows are chosen: the
// Decoded Packets search box, Find packet, the table's export, Stop When
// and nxcli. docs/filter.md holds the grammar and examples.
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace nx::filter {

// A fault in the text: the column (1-based, in characters of the text) and
// what was expected there.
struct Error {
    int column = 0; // 0: not tied to a place in the text
    std::string message;

    // "column 7: expected ..." (or the message alone without a column).
    std::string describe() const;
};

enum class Field : std::uint8_t { Decoder, Line, Kind, Value, Flags, Sample, End, Time, Duration, Gap };

// The field's name as written ("decoder", ..., "gap").
std::string_view fieldName(Field field);
// Fields that hold text; the others hold numbers (sample, end) or times.
bool isTextField(Field field);
bool isTimeField(Field field);

enum class Op : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge, In, Contains, Match, Has };

struct Literal {
    std::string text;        // as written (a string without its quotes)
    bool number = false;     // a number or a time
    bool time = false;       // a number with a unit; `value` is in seconds
    bool integer = false;    // a whole number without a unit; `whole` holds it exactly
    double value = 0;
    std::uint64_t whole = 0;
};

struct Node {
    enum class Type : std::uint8_t { And, Or, Not, Compare, Seq, Pulse };
    Type type = Type::Compare;
    int column = 1; // where the node's text begins
    std::unique_ptr<Node> left, right; // And, Or: both; Not: left

    // Compare: `field op a` (In: a..b; Has: a flag's name; Match: a regex).
    Field field = Field::Decoder;
    Op op = Op::Eq;
    Literal a, b;
    std::shared_ptr<const std::regex> regex;

    // Seq: byte values, -1 for `?`.
    std::vector<int> bytes;

    // Pulse: pulses of `level` on `channel` whose width compares by `op`
    // (Lt, Le, Gt, Ge) with `a` (a time).
    int channel = 0;
    bool high = true;
};

class Query {
public:
    // Parses `text`; none, with `error` set, when it is not an expression.
    static std::optional<Query> parse(std::string_view text, Error& error);

    const Node& root() const { return *root_; }
    const std::string& text() const { return text_; }
    // The expression looks at rows (any field, seq or has) or only at the
    // capture's samples (pulse conditions alone).
    bool usesRows() const { return usesRows_; }
    bool usesPulses() const { return usesPulses_; }
    // It needs times (time, duration, gap or a pulse), so a sample period.
    bool usesTime() const { return usesTime_; }

private:
    std::shared_ptr<const Node> root_;
    std::string text_;
    bool usesRows_ = false;
    bool usesPulses_ = false;
    bool usesTime_ = false;
};

// Whether a search box entry is meant as an expression rather than plain
// text: it begins with a field name followed by more, with seq( or pulse(,
// with has, or with ( or !. A quoted text alone is plain text too.
bool looksLikeExpression(std::string_view text);

// Case-insensitive (ASCII) comparisons the evaluator and its tests share.
bool equalsNoCase(std::string_view a, std::string_view b);
bool containsNoCase(std::string_view text, std::string_view needle);

// The names `has` accepts: every flag of the I2C, UART and SPI decoders and
// of the framework's protocols.
const std::vector<std::string>& knownFlags();

} // namespace nx::filter
