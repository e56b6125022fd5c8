// The filter language's lexer and recursive-descent parser.
#include "nx/filter/Query.h"

#include <nx/decode/frame.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/settings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace nx::filter {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Word characters include '-', so a flag such as parity-error lexes as one Word; a word cannot
// start with a digit or '-', which leaves those to numbers.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// fieldByName casts an index in this array to Field and fieldName indexes it back, so the order
// must follow the Field enumeration; isTextField and isTimeField also rely on it, taking the first
// five names as text fields and the last three as times.
constexpr std::string_view kFieldNames[] = {"decoder", "line", "kind", "value", "flags",
                                             "sample", "end", "time", "duration", "gap"};
// Only used in error messages; it has to be kept in step with kFieldNames by hand.
constexpr const char* kFieldList = "decoder, line, kind, value, flags, sample, end, time, duration or gap";

// The match is exact and case-sensitive: "Value" is not a field and falls through to an error in
// primary.
std::optional<Field> fieldByName(std::string_view word)
{
    for (std::size_t i = 0; i < std::size(kFieldNames); ++i)
        if (word == kFieldNames[i])
            return static_cast<Field>(i);
    return std::nullopt;
}

// A Bad token never reaches the grammar functions, because Parser::advance turns it into a failure
// as soon as it is read.
enum class Tok : std::uint8_t {
    End, Word, Number, String, Regex, LParen, RParen, Comma, Range, Question,
    Eq, Ne, Lt, Le, Gt, Ge, AndAnd, OrOr, Bang, Tilde, Bad
};

struct Token {
    Tok kind = Tok::End;
    // Counted from 1 in characters, not bytes, so error positions line up with what the user sees.
    int column = 1;
    std::string text;   // words, strings, regex bodies, numbers as written
    std::string flags;  // a regex's trailing letters
    // Filled only for Number tokens; String and Word tokens leave it default.
    Literal literal;    // numbers
};

// A time unit's factor to seconds; 0 when `unit` is not one.
double unitFactor(std::string_view unit)
{
    // Units are case-sensitive: "MS" gives 0 here, and Lexer::number then rejects the token.
    if (unit == "s") return 1.0;
    if (unit == "ms") return 1e-3;
    // Both spellings of microseconds map to 1e-6, so 150us becomes 1.5e-4 seconds.
    if (unit == "us" || unit == "\xC2\xB5s") return 1e-6;
    if (unit == "ns") return 1e-9;
    if (unit == "ps") return 1e-12;
    return 0.0;
}

// Holds a view of the caller's text, which must outlive the Lexer; pos_ only moves forward, by one
// token per call to next.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // The next token; a Bad token carries its message in `text`.
    Token next()
    {
        // Trailing whitespace is skipped too, so the End token's column is one past the last
        // character.
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        Token t;
        t.column = column(pos_);
        if (pos_ >= text_.size())
            return t;
        const char c = text_[pos_];
        const char d = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        auto two = [&](Tok k) { pos_ += 2; t.kind = k; return t; };
        auto one = [&](Tok k) { pos_ += 1; t.kind = k; return t; };
        // A '-' or '.' starts a number only when a digit follows, so -5 and .5 are numbers while a
        // lone '.' reaches the switch below to be tried as '..'.
        if (isDigit(c) || ((c == '-' || c == '.') && isDigit(d)))
            return number(t);
        if (isWordStart(c)) {
            const std::size_t b = pos_;
            while (pos_ < text_.size() && isWordChar(text_[pos_]))
                ++pos_;
            t.kind = Tok::Word;
            t.text = std::string(text_.substr(b, pos_ - b));
            return t;
        }
        switch (c) {
        case '"': return string(t);
        case '/': return regex(t);
        case '(': return one(Tok::LParen);
        case ')': return one(Tok::RParen);
        case ',': return one(Tok::Comma);
        case '?': return one(Tok::Question);
        case '~': return one(Tok::Tilde);
        // A '.' not followed by '.' breaks out of the switch and is reported as an unexpected
        // character.
        case '.':
            if (d == '.')
                return two(Tok::Range);
            break;
        case '=':
            if (d == '=')
                return two(Tok::Eq);
            return bad(t, "expected '==' (one '=' is not an operator)");
        case '!':
            if (d == '=')
                return two(Tok::Ne);
            return one(Tok::Bang);
        case '<':
            if (d == '=')
                return two(Tok::Le);
            return one(Tok::Lt);
        case '>':
            if (d == '=')
                return two(Tok::Ge);
            return one(Tok::Gt);
        case '&':
            if (d == '&')
                return two(Tok::AndAnd);
            return bad(t, "expected '&&'");
        case '|':
            if (d == '|')
                return two(Tok::OrOr);
            return bad(t, "expected '||'");
        default: break;
        }
        // Continuation bytes are pulled in so that the message quotes the whole multi-byte
        // character rather than a broken first byte.
        std::size_t len = 1; // the whole of a UTF-8 character
        while (pos_ + len < text_.size() && (static_cast<unsigned char>(text_[pos_ + len]) & 0xC0) == 0x80)
            ++len;
        return bad(t, "unexpected character '" + std::string(text_.substr(pos_, len)) + "'");
    }

private:
    // Rescans from the start on each call and adds one per byte that is not of the form 10xxxxxx,
    // so a two-byte letter moves the column by one.
    int column(std::size_t pos) const
    {
        // Columns count characters: UTF-8 continuation bytes do not start one.
        int col = 1;
        for (std::size_t i = 0; i < pos && i < text_.size(); ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80)
                ++col;
        return col;
    }

    // The token keeps the column set in next, so the error points at where the bad token started.
    Token bad(Token t, std::string message)
    {
        t.kind = Tok::Bad;
        t.text = std::move(message);
        return t;
    }

    // Handles hex and binary (0x, 0b), then decimal with an optional fraction and time unit;
    // t.text keeps the whole token as written, sign and unit included.
    Token number(Token t)
    {
        const std::size_t b = pos_;
        Literal& lit = t.literal;
        lit.number = true;
        // A sign is only taken for decimal numbers: the hex and binary branch below requires
        // !negative, so -0x10 is read as decimal and rejected.
        const bool negative = text_[pos_] == '-';
        if (negative)
            ++pos_;
        const std::size_t digits = pos_;
        // Swallows letters, digits, '_' and every non-ASCII byte, so a unit or trailing junk joins
        // the token and any error quotes all of it.
        auto word = [&] {
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0 ||
                                          text_[pos_] == '_' || static_cast<unsigned char>(text_[pos_]) >= 0x80))
                ++pos_;
        };
        const char x = pos_ + 1 < text_.size() ? lower(text_[pos_ + 1]) : '\0';
        // The x or b is matched through lower, so 0X1F and 0B101 are accepted as well.
        if (!negative && text_[pos_] == '0' && (x == 'x' || x == 'b')) {
            pos_ += 2;
            const std::size_t from = pos_;
            word();
            t.text = std::string(text_.substr(b, pos_ - b));
            const int base = x == 'x' ? 16 : 2;
            const std::string_view body = text_.substr(from, pos_ - from);
            std::uint64_t v = 0;
            // Example: for 0x1G, from_chars reads "1" and stops at 'G', so the end-pointer check
            // fails and the error reads "expected hex digits in '0x1G'"; a bare 0x fails on the
            // empty body, and a value past 64 bits fails on ec.
            const auto r = std::from_chars(body.data(), body.data() + body.size(), v, base);
            if (body.empty() || r.ec != std::errc() || r.ptr != body.data() + body.size())
                return bad(t, std::string("expected ") + (base == 16 ? "hex digits" : "binary digits") + " in '" +
                                  t.text + "'");
            // whole keeps the exact value, while value may round once v passes 2^53.
            lit.integer = true;
            lit.whole = v;
            lit.value = static_cast<double>(v);
            t.kind = Tok::Number;
            lit.text = t.text;
            return t;
        }
        while (pos_ < text_.size() && isDigit(text_[pos_]))
            ++pos_;
        bool fraction = false;
        // A '.' counts as a fraction only with a digit after it, so 1..5 lexes as 1, '..', 5,
        // which the in ranges need.
        if (pos_ + 1 < text_.size() && text_[pos_] == '.' && isDigit(text_[pos_ + 1])) {
            fraction = true;
            ++pos_;
            while (pos_ < text_.size() && isDigit(text_[pos_]))
                ++pos_;
        }
        const std::size_t unitFrom = pos_;
        word();
        t.text = std::string(text_.substr(b, pos_ - b));
        lit.text = t.text;
        // numberText runs from the sign up to the unit, so -2.5ms hands "-2.5" to from_chars.
        const std::string_view numberText = text_.substr(b, unitFrom - b);
        const std::string_view unit = text_.substr(unitFrom, pos_ - unitFrom);
        double v = 0;
        const auto r = std::from_chars(numberText.data(), numberText.data() + numberText.size(), v);
        if (r.ec != std::errc() || r.ptr != numberText.data() + numberText.size() || digits == unitFrom)
            return bad(t, "expected a number, found '" + t.text + "'");
        // Anything after the digits is a unit: 2ms gives 2 × 1e-3 = 0.002 with time set, while 1e3
        // reads "e3" as a unit and is rejected, so exponents are never accepted.
        if (!unit.empty()) {
            const double f = unitFactor(unit);
            if (f == 0)
                return bad(t, "expected a time unit (s, ms, us, ns, ps) after the number, found '" +
                                  std::string(unit) + "'");
            lit.time = true;
            lit.value = v * f;
        } else {
            lit.value = v;
            // integer is set only for plain non-negative whole numbers without a unit; a value
            // beyond 64 bits leaves integer false but value still holds the double.
            if (!fraction && !negative) {
                std::uint64_t w = 0;
                const auto ri = std::from_chars(numberText.data(), numberText.data() + numberText.size(), w);
                if (ri.ec == std::errc()) {
                    lit.integer = true;
                    lit.whole = w;
                }
            }
        }
        t.kind = Tok::Number;
        return t;
    }

    // A backslash takes the next character literally and is itself dropped, so "a\"b" yields a"b;
    // a backslash as the last character stays in and the string is reported as unclosed.
    Token string(Token t)
    {
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size())
                ++pos_;
            out += text_[pos_++];
        }
        if (pos_ >= text_.size())
            return bad(t, "expected a closing '\"'");
        ++pos_;
        t.kind = Tok::String;
        t.text = std::move(out);
        return t;
    }

    // Only \/ loses its backslash; every other escape is kept verbatim for std::regex to read, so
    // /\d+/ keeps \d.
    Token regex(Token t)
    {
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '/') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')
                ++pos_;
            out += text_[pos_++];
        }
        if (pos_ >= text_.size())
            return bad(t, "expected a closing '/' after the regular expression");
        ++pos_;
        // Any trailing letters are collected here; comparison accepts only i and rejects the rest.
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_])))
            t.flags += text_[pos_++];
        t.kind = Tok::Regex;
        t.text = std::move(out);
        return t;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Renders a token for "found ..." error messages, quoting it the way it would be typed.
std::string describe(const Token& t)
{
    switch (t.kind) {
    case Tok::End: return "the end";
    case Tok::Word:
    case Tok::Number: return "'" + t.text + "'";
    case Tok::String: return "\"" + t.text + "\"";
    case Tok::Regex: return "/" + t.text + "/";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::Comma: return "','";
    case Tok::Range: return "'..'";
    case Tok::Question: return "'?'";
    case Tok::Eq: return "'=='";
    case Tok::Ne: return "'!='";
    case Tok::Lt: return "'<'";
    case Tok::Le: return "'<='";
    case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='";
    case Tok::AndAnd: return "'&&'";
    case Tok::OrOr: return "'||'";
    case Tok::Bang: return "'!'";
    case Tok::Tilde: return "'~'";
    case Tok::Bad: break;
    }
    return "a bad token";
}

// The only exception Parser throws; Query::parse catches it and copies out its Error.
struct Failure {
    Error error;
};

// Recursive descent with precedence from loosest to tightest: or, and, not, then primary; the
// first error throws Failure, so parsing stops at the first problem.
class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) { advance(); }

    std::unique_ptr<Node> parse()
    {
        auto root = orExpr();
        if (tok_.kind != Tok::End)
            fail(tok_, "expected '&&', '||' or the end, found " + describe(tok_));
        return root;
    }

    // Set while parsing as the matching constructs are seen, and copied into the Query once
    // parsing succeeds.
    bool usesRows = false, usesPulses = false, usesTime = false;

private:
    [[noreturn]] void fail(const Token& at, std::string message) { throw Failure{{at.column, std::move(message)}}; }

    // Turning Bad tokens into failures here means no grammar function has to check for them.
    void advance()
    {
        tok_ = lexer_.next();
        if (tok_.kind == Tok::Bad)
            fail(tok_, tok_.text);
    }

    bool isWord(std::string_view w) const { return tok_.kind == Tok::Word && tok_.text == w; }

    void expect(Tok kind, const char* what)
    {
        if (tok_.kind != kind)
            fail(tok_, std::string("expected ") + what + ", found " + describe(tok_));
        advance();
    }

    // Also builds Not nodes, with the operand on the left and a null right.
    std::unique_ptr<Node> binary(Node::Type type, int column, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->type = type;
        n->column = column;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Left-associative: a || b || c becomes Or(Or(a, b), c), and each node's column is that of the
    // first operand rather than the operator.
    std::unique_ptr<Node> orExpr()
    {
        const int column = tok_.column;
        auto l = andExpr();
        while (tok_.kind == Tok::OrOr || isWord("or")) {
            advance();
            l = binary(Node::Type::Or, column, std::move(l), andExpr());
        }
        return l;
    }

    std::unique_ptr<Node> andExpr()
    {
        const int column = tok_.column;
        auto l = unary();
        while (tok_.kind == Tok::AndAnd || isWord("and")) {
            advance();
            l = binary(Node::Type::And, column, std::move(l), unary());
        }
        return l;
    }

    // Recursion lets !!x and not !x nest, each Not wrapping the next.
    std::unique_ptr<Node> unary()
    {
        if (tok_.kind == Tok::Bang || isWord("not")) {
            const int column = tok_.column;
            advance();
            return binary(Node::Type::Not, column, unary(), nullptr);
        }
        return primary();
    }

    std::unique_ptr<Node> primary()
    {
        // Parentheses only group: the inner node is returned as is, with no node of its own.
        if (tok_.kind == Tok::LParen) {
            advance();
            auto inner = orExpr();
            expect(Tok::RParen, "')'");
            return inner;
        }
        if (tok_.kind != Tok::Word)
            fail(tok_, std::string("expected a field (") + kFieldList + "), seq(...), pulse(...), has, '!' or '(', found " +
                           describe(tok_));
        // The keywords are tested before fieldByName, so seq, pulse and has can never be read as
        // fields.
        if (isWord("seq"))
            return seq();
        if (isWord("pulse"))
            return pulse();
        // A bare has X builds the same Flags node as flags has X.
        if (isWord("has")) {
            auto n = std::make_unique<Node>();
            n->column = tok_.column;
            n->field = Field::Flags;
            advance();
            hasFlag(*n);
            usesRows = true;
            return n;
        }
        const auto field = fieldByName(tok_.text);
        if (!field)
            fail(tok_, std::string("expected a field (") + kFieldList + "), seq(...), pulse(...), has, '!' or '(', found " +
                           describe(tok_));
        return comparison(*field);
    }

    void hasFlag(Node& n)
    {
        n.op = Op::Has;
        if (tok_.kind != Tok::Word && tok_.kind != Tok::String)
            fail(tok_, "expected a flag's name after has (NACK, parity-error, crc-error, ...), found " + describe(tok_));
        const auto& known = knownFlags();
        // Flag names are matched without regard to ASCII case, and the error lists every known
        // flag in registry order.
        if (std::none_of(known.begin(), known.end(), [&](const std::string& f) { return equalsNoCase(f, tok_.text); })) {
            std::string list;
            for (const std::string& f : known)
                list += (list.empty() ? "" : ", ") + f;
            fail(tok_, "expected a flag's name after has, found unknown flag '" + tok_.text + "' (known: " + list + ")");
        }
        // Stores the spelling as typed, not the canonical one from knownFlags.
        n.a.text = tok_.text;
        advance();
    }

    // A literal on the right of a comparison: a number, a time, a quoted
    // text or a bare word.
    Literal literal(Field field)
    {
        Literal lit;
        switch (tok_.kind) {
        case Tok::Number: lit = tok_.literal; break;
        case Tok::String:
        case Tok::Word: lit.text = tok_.text; break;
        default:
            fail(tok_, std::string("expected ") + (isTimeField(field) ? "a time (2ms, 150ns)" : isTextField(field) ? "a text, a word or a number" : "a number") +
                           " after the operator, found " + describe(tok_));
        }
        // The literal is checked before advance, so a failure's column still points at the literal
        // and not at the token after it.
        checkLiteral(field, lit);
        advance();
        return lit;
    }

    // Time fields (time, duration, gap) need a number with a unit or a bare 0; sample and end need
    // a number without a unit; text fields take anything except a time.
    void checkLiteral(Field field, const Literal& lit)
    {
        const std::string name(fieldName(field));
        if (isTimeField(field)) {
            // A unitless value passes only when it is 0, so duration > 0 works without a unit
            // while duration > 5 fails.
            if (!lit.number || (!lit.time && lit.value != 0))
                fail(tok_, name + " is a time: expected a number with a unit (2ms, 150ns, 1.5us), found " + describe(tok_));
        } else if (!isTextField(field)) {
            if (!lit.number || lit.time)
                fail(tok_, name + " is a sample number: expected a whole number, found " + describe(tok_));
        } else if (lit.time) {
            fail(tok_, name + " holds no times: expected a text, a word or a number, found " + describe(tok_));
        }
    }

    std::unique_ptr<Node> comparison(Field field)
    {
        auto n = std::make_unique<Node>();
        n->column = tok_.column;
        n->field = field;
        usesRows = true;
        usesTime = usesTime || isTimeField(field);
        // The field's name is saved before advancing, because the messages below need it after
        // tok_ has moved on.
        const std::string name = tok_.text;
        advance();
        // The operator token is kept so that field-versus-operator errors point at the operator's
        // column.
        const Token op = tok_;
        switch (tok_.kind) {
        case Tok::Eq: n->op = Op::Eq; break;
        case Tok::Ne: n->op = Op::Ne; break;
        case Tok::Lt: n->op = Op::Lt; break;
        case Tok::Le: n->op = Op::Le; break;
        case Tok::Gt: n->op = Op::Gt; break;
        case Tok::Ge: n->op = Op::Ge; break;
        case Tok::Tilde: n->op = Op::Match; break;
        case Tok::Word:
            if (tok_.text == "in") {
                n->op = Op::In;
                break;
            }
            if (tok_.text == "contains") {
                n->op = Op::Contains;
                break;
            }
            // flags has X returns early, since hasFlag advances past the flag itself and the
            // shared advance below must not run.
            if (tok_.text == "has" && field == Field::Flags) {
                advance();
                hasFlag(*n);
                return n;
            }
            [[fallthrough]];
        default:
            fail(tok_, "expected an operator after " + name + " (== != < <= > >= in contains ~" +
                           (field == Field::Flags ? " has" : "") + "), found " + describe(tok_));
        }
        advance();
        switch (n->op) {
        // Among the text fields only value takes a range, as in value in 0x10..0x1F, which gives
        // a.whole 16 and b.whole 31; literal alone would accept words for value, so the number
        // checks enforce numbers.
        case Op::In:
            if (isTextField(field) && field != Field::Value)
                fail(op, "in needs a field of numbers (value, sample, end, time, duration, gap); " + name + " holds text");
            n->a = literal(field);
            if (!n->a.number)
                fail(op, "expected a number range after in (0x10..0x1F)");
            expect(Tok::Range, "'..' in the range");
            n->b = literal(field);
            if (!n->b.number)
                fail(op, "expected a number range after in (0x10..0x1F)");
            break;
        case Op::Contains:
            if (!isTextField(field))
                fail(op, "contains needs a text field (decoder, line, kind, value, flags); " + name + " is a number");
            // A Number token contributes its text as written, so value contains 0x1F searches for
            // "0x1F" and not for 31.
            if (tok_.kind != Tok::String && tok_.kind != Tok::Word && tok_.kind != Tok::Number)
                fail(tok_, "expected a text after contains (\"text\"), found " + describe(tok_));
            n->a.text = tok_.text;
            advance();
            break;
        case Op::Match: {
            if (!isTextField(field))
                fail(op, "~ needs a text field (decoder, line, kind, value, flags); " + name + " is a number");
            if (tok_.kind != Tok::Regex)
                fail(tok_, "expected a regular expression after ~ (/text/ or /text/i), found " + describe(tok_));
            // The regex is compiled once at parse time and held through a shared pointer, so
            // matching never recompiles it; /x/ii is accepted because every letter is i.
            auto flags = std::regex::ECMAScript | std::regex::optimize;
            for (char c : tok_.flags) {
                if (c != 'i')
                    fail(tok_, "expected i or nothing after the regular expression, found '" + tok_.flags + "'");
                flags |= std::regex::icase;
            }
            try {
                n->regex = std::make_shared<const std::regex>(tok_.text, flags);
            } catch (const std::regex_error& e) {
                fail(tok_, std::string("expected a valid regular expression: ") + e.what());
            }
            n->a.text = tok_.text;
            advance();
            break;
        }
        default: n->a = literal(field); break;
        }
        return n;
    }

    // Example: seq(0x55, ?, 3) gives bytes {85, -1, 3}, with -1 standing for any byte; seq() fails
    // because ')' is not a byte.
    std::unique_ptr<Node> seq()
    {
        auto n = std::make_unique<Node>();
        n->type = Node::Type::Seq;
        n->column = tok_.column;
        usesRows = true;
        advance();
        expect(Tok::LParen, "'(' after seq");
        for (;;) {
            if (tok_.kind == Tok::Question) {
                n->bytes.push_back(-1);
            } else if (tok_.kind == Tok::Number && tok_.literal.integer && tok_.literal.whole <= 255) {
                n->bytes.push_back(static_cast<int>(tok_.literal.whole));
            } else {
                fail(tok_, "expected a byte (0 to 255, 0x00 to 0xFF) or ? in seq, found " + describe(tok_));
            }
            advance();
            if (tok_.kind == Tok::RParen)
                break;
            expect(Tok::Comma, "',' or ')' in seq");
        }
        // This advance consumes the ')' that ended the loop above.
        advance();
        return n;
    }

    // Accepts the form pulse(A0, high) > 200ns; the channel, level, operator and time must come in
    // that order.
    std::unique_ptr<Node> pulse()
    {
        auto n = std::make_unique<Node>();
        n->type = Node::Type::Pulse;
        n->column = tok_.column;
        usesPulses = true;
        usesTime = true;
        advance();
        expect(Tok::LParen, "'(' after pulse");
        std::string label = tok_.kind == Tok::Word ? tok_.text : std::string();
        // Only the first letter is raised, so a0 is passed on to parseChannel as A0; a negative
        // result counts as an unknown channel.
        if (!label.empty())
            label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        n->channel = label.empty() ? -1 : nx::protocols::parseChannel(label);
        if (n->channel < 0)
            fail(tok_, "expected a channel (A0..A15, B0..B15) in pulse, found " + describe(tok_));
        advance();
        expect(Tok::Comma, "',' after the channel");
        if (isWord("high") || isWord("low"))
            n->high = tok_.text == "high";
        else
            fail(tok_, "expected high or low in pulse, found " + describe(tok_));
        advance();
        expect(Tok::RParen, "')' after high or low");
        // Only < <= > >= are allowed here: == and != have no case and fail.
        switch (tok_.kind) {
        case Tok::Lt: n->op = Op::Lt; break;
        case Tok::Le: n->op = Op::Le; break;
        case Tok::Gt: n->op = Op::Gt; break;
        case Tok::Ge: n->op = Op::Ge; break;
        default: fail(tok_, "expected < <= > or >= and a time after pulse(...), found " + describe(tok_));
        }
        advance();
        // Zero is a time like any other (> 0ns: every pulse), also written
        // without a unit, as the time fields take it; below zero is none.
        const Literal& lit = tok_.literal;
        // Example: 200ns passes with value 2e-7, and a bare 0 passes, but 5 without a unit and
        // -1ns are both rejected.
        if (tok_.kind != Tok::Number || !lit.number || (!lit.time && lit.value != 0) || lit.value < 0)
            fail(tok_, "expected a time of 0 or more with a unit (0ns, 200ns, 1.5us) after the operator, found " +
                           describe(tok_));
        n->a = tok_.literal;
        advance();
        return n;
    }

    Lexer lexer_;
    Token tok_;
};

} // namespace

std::string Error::describe() const
{
    // Columns start at 1, so a column of 0 or less means the error has no position and the message
    // stands alone.
    return column > 0 ? "column " + std::to_string(column) + ": " + message : message;
}

std::string_view fieldName(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }

// Text fields are decoder, line, kind, value and flags, the first five in kFieldNames.
bool isTextField(Field field) { return field <= Field::Flags; }

bool isTimeField(Field field) { return field >= Field::Time; }

// error is written only on failure; on success it is left as the caller passed it.
std::optional<Query> Query::parse(std::string_view text, Error& error)
{
    try {
        // The parser reads the first token on construction: a bad one throws there too.
        Query q;
        Parser p(text);
        std::unique_ptr<Node> root = p.parse();
        // The root node is shared, read-only, by every copy of the Query.
        q.root_ = std::shared_ptr<const Node>(std::move(root));
        q.text_ = std::string(text);
        q.usesRows_ = p.usesRows;
        q.usesPulses_ = p.usesPulses;
        q.usesTime_ = p.usesTime;
        return q;
    } catch (const Failure& f) {
        error = f.error;
        return std::nullopt;
    }
}

// Folds ASCII letters only, so bytes of non-ASCII letters must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool containsNoCase(std::string_view text, std::string_view needle)
{
    // An empty needle matches any text, because the first position has k == 0 == needle.size().
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

// Built once on first use, as a function-local static; the first spelling of each flag is kept,
// later ones differing only in case are dropped, and the order is preserved for error messages.
const std::vector<std::string>& knownFlags()
{
    static const std::vector<std::string> flags = [] {
        std::vector<std::string> out;
        auto add = [&](const std::string& f) {
            if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return equalsNoCase(o, f); }))
                out.push_back(f);
        };
        // Each of the 16 single-bit flag values is rendered on its own, and bits that render as
        // empty text are skipped.
        for (int bit = 0; bit < 16; ++bit) {
            const std::string f = nx::decode::flagsText(static_cast<std::uint16_t>(1u << bit));
            if (!f.empty())
                add(f);
        }
        for (const nx::protocols::Protocol* p : nx::protocols::registry())
            for (const std::string& f : p->flags)
                add(f);
        return out;
    }();
    return flags;
}

// Trims surrounding whitespace, then returns true for a leading '(' or '!', or for a leading
// keyword or field name followed by more text: value==3 and (x gives true, while value alone or
// hello world gives false.
bool looksLikeExpression(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t e = text.size();
    while (e > i && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    text = text.substr(i, e - i);
    if (text.empty())
        return false;
    if (text.front() == '(' || text.front() == '!')
        return true;
    std::size_t w = 0;
    while (w < text.size() && isWordChar(text[w]))
        ++w;
    const std::string_view word = text.substr(0, w);
    const std::string_view rest = text.substr(w);
    if (word == "seq" || word == "pulse" || word == "has" || word == "not")
        return !rest.empty();
    return fieldByName(word).has_value() && !rest.empty();
}

} // namespace nx::filter
