/*
 * Holds the search, comparison, writing and parsing of JSON values. ParseJson runs a recursive
 * descent parser over the text and yields either a whole Json tree or nothing, with the place of
 * the first failure. Write walks such a tree the other way and serves both Dump, with indented
 * lines, and DumpCompact, on one line. Object members keep the order in which they were added, in
 * parsing as in writing. Numbers are held as doubles, and whole ones are recognised by AsInteger.
 */
#include "cli/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace velk::cli {

std::optional<int64_t> Json::AsInteger() const {
    if (kind_ != Kind::Number)
        return std::nullopt;
    if (!std::isfinite(number_) || std::floor(number_) != number_)
        return std::nullopt;
    // The bounds lie just inside the range of int64_t, about 9.22e18, because converting a double
    // outside that range is undefined.
    if (number_ < -9.2e18 || number_ > 9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(number_);
}

// Walks the members in order, so the first one wins if Append has added a key twice. Null when the
// key is absent.
const Json* Json::Find(std::string_view key) const {
    for (const auto& [k, v] : members_)
        if (k == key)
            return &v;
    return nullptr;
}

// Replaces the value of an existing key where it stands, so the order of the output does not
// change; a new key goes to the end.
Json& Json::Set(std::string key, Json v) {
    for (auto& [k, old] : members_) {
        if (k == key) {
            old = std::move(v);
            return old;
        }
    }
    members_.emplace_back(std::move(key), std::move(v));
    return members_.back().second;
}

// Adds without looking for the key, which keeps it cheap for large objects. The caller must know
// that the key is new, as the parser does from its own set.
Json& Json::Append(std::string key, Json v) {
    members_.emplace_back(std::move(key), std::move(v));
    return members_.back().second;
}

bool Json::operator==(const Json& o) const {
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return bool_ == o.bool_;
        case Kind::Number:
            return number_ == o.number_;
        case Kind::String:
            return string_ == o.string_;
        case Kind::Array:
            // Elements are compared in order, and so are object members below: {"a":1,"b":2} is
            // not equal to {"b":2,"a":1}.
            return items_ == o.items_;
        case Kind::Object:
            return members_ == o.members_;
    }
    return false;
}

namespace {

void WriteString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that the bytes of a UTF-8 sequence, 0x80 and up, do not count as negative and
    // fall under the control characters below.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void Newline(std::string& out, int indent) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * 2, ' ');
}

}  // namespace

// The indent counts levels, not spaces. In pretty form the member of {"a":[1]} stands two spaces
// in, the 1 four spaces in, and each closing bracket at the level of the line that opened it.
void Json::Write(std::string& out, int indent, bool pretty) const {
    switch (kind_) {
        case Kind::Null:
            out += "null";
            break;
        case Kind::Bool:
            out += bool_ ? "true" : "false";
            break;
        case Kind::Number: {
            char buf[32];
            // Whole numbers are written with all their digits: 1e17 comes out as
            // 100000000000000000, where the other format would give 1e+17.
            if (auto i = AsInteger()) {
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*i));
            } else {
                // Seventeen significant digits are enough to read the same double back; the price
                // is that 0.1 is written as 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", number_);
            }
            out += buf;
            break;
        }
        case Kind::String:
            WriteString(out, string_);
            break;
        case Kind::Array:
            // Without this case the pretty form would spread an empty array over two lines.
            if (items_.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (size_t i = 0; i < items_.size(); ++i) {
                // The line break takes the place of the space, so pretty lines do not end in a
                // blank.
                if (i)
                    out += pretty ? "," : ", ";
                if (pretty)
                    Newline(out, indent + 1);
                items_[i].Write(out, indent + 1, pretty);
            }
            if (pretty)
                Newline(out, indent);
            out += ']';
            break;
        case Kind::Object:
            if (members_.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            for (size_t i = 0; i < members_.size(); ++i) {
                if (i)
                    out += pretty ? "," : ", ";
                if (pretty)
                    Newline(out, indent + 1);
                WriteString(out, members_[i].first);
                out += ": ";
                members_[i].second.Write(out, indent + 1, pretty);
            }
            if (pretty)
                Newline(out, indent);
            out += '}';
            break;
    }
}

std::string Json::Dump() const {
    std::string out;
    Write(out, 0, true);
    out += '\n';
    return out;
}

std::string Json::DumpCompact() const {
    std::string out;
    Write(out, 0, false);
    return out;
}

namespace {

// Each reading method starts at pos_ and on success leaves it just behind what it read. After a
// failure the parse is given up, so pos_ is not put back. The text is only viewed and must outlive
// the parser.
class Parser {
  public:
    Parser(std::string_view text, JsonError* error) : text_(text), error_(error) {}

    std::optional<Json> Document() {
        SkipSpace();
        std::optional<Json> v = Value(0);
        if (!v)
            return std::nullopt;
        SkipSpace();
        // One value is the whole document: "1 2" fails here, at column 3.
        if (pos_ != text_.size())
            return Fail("unexpected text after the value");
        return v;
    }

  private:
    static constexpr int kMaxDepth = 64;

    // Records the failure at pos_ and returns nullopt, which lets callers return it as whatever
    // optional they have. Only the first message is kept.
    std::nullopt_t Fail(const std::string& message) {
        if (error_ && error_->message.empty()) {
            int line = 1, column = 1;
            for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
                if (text_[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            *error_ = {line, column, message};
        }
        return std::nullopt;
    }

    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Moves on only when the word matches, so Value can try one word after another. Near the end
    // of the text substr is shorter and the comparison simply fails.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    std::optional<Json> Value(int depth) {
        // Bounds the recursion through Object and Array, and with it the use of the stack. The
        // outermost value has depth 0, so 65 nested arrays still pass and a value inside the
        // innermost one fails.
        if (depth > kMaxDepth)
            return Fail("nested too deeply");
        if (pos_ >= text_.size())
            return Fail("a value is missing");
        char c = text_[pos_];
        if (c == '{')
            return Object(depth);
        if (c == '[')
            return Array(depth);
        if (c == '"') {
            std::optional<std::string> s = String();
            // String has already recorded its failure, so nothing is added here.
            if (!s)
                return std::nullopt;
            return Json(std::move(*s));
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return Number();
        if (Literal("true"))
            return Json(true);
        if (Literal("false"))
            return Json(false);
        if (Literal("null"))
            return Json(nullptr);
        return Fail("not a JSON value");
    }

    std::optional<Json> Object(int depth) {
        Json obj = Json::MakeObject();
        // Keys are checked here, not by a walk of the members per key: a
        // large object must not take quadratic time.
        std::unordered_set<std::string> keys;
        ++pos_;
        SkipSpace();
        // The empty object is settled before the loop, since the loop demands a key each time
        // round. That is also why a comma before the closing brace is an error.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return obj;
        }
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                return Fail("a key is expected");
            std::optional<std::string> key = String();
            if (!key)
                return std::nullopt;
            // The set keeps a copy of its own, so the key can still be moved into the object
            // below.
            if (!keys.insert(*key).second)
                return Fail("duplicate key \"" + *key + "\"");
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':')
                return Fail("':' is expected");
            ++pos_;
            SkipSpace();
            std::optional<Json> v = Value(depth + 1);
            if (!v)
                return std::nullopt;
            obj.Append(std::move(*key), std::move(*v));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return obj;
            }
            return Fail("',' or '}' is expected");
        }
    }

    std::optional<Json> Array(int depth) {
        Json arr = Json::MakeArray();
        ++pos_;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return arr;
        }
        for (;;) {
            SkipSpace();
            // A value must follow each comma, so "[1,]" fails here on the bracket.
            std::optional<Json> v = Value(depth + 1);
            if (!v)
                return std::nullopt;
            arr.Push(std::move(*v));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return arr;
            }
            return Fail("',' or ']' is expected");
        }
    }

    // Checks the JSON grammar by hand before strtod sees the text, because strtod alone would also
    // take forms such as "0x10", "inf" or ".5".
    std::optional<Json> Number() {
        size_t start = pos_;
        if (text_[pos_] == '-')
            ++pos_;
        auto digits = [&] {
            size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ - from;
        };
        size_t intStart = pos_;
        if (digits() == 0)
            return Fail("a digit is expected");
        // Counted from behind the minus sign: "0", "-0" and "0.5" pass, "012" and "-012" do not.
        if (text_[intStart] == '0' && pos_ - intStart > 1)
            return Fail("leading zeros");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0)
                return Fail("a digit is expected after '.'");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (digits() == 0)
                return Fail("a digit is expected in the exponent");
        }
        // Copied because strtod needs a terminated string, which a view does not promise.
        std::string number(text_.substr(start, pos_ - start));
        double v = std::strtod(number.c_str(), nullptr);
        // A value too large for a double, such as 1e999, comes back as infinity.
        if (!std::isfinite(v))
            return Fail("number out of range");
        return Json(v);
    }

    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads four hex digits of either case, "00e9" giving 0xE9. Fewer than four characters left,
    // or one that is no digit, gives nothing; the message is left to the caller.
    std::optional<uint32_t> Hex4() {
        if (pos_ + 4 > text_.size())
            return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return v;
    }

    // Length of the valid UTF-8 sequence at pos_, 0 when it is not valid.
    size_t Utf8Sequence() const {
        auto at = [&](size_t i) { return static_cast<unsigned char>(text_[i]); };
        unsigned char c = at(pos_);
        // Continuation bytes and the lead bytes C0 and C1, which could only start overlong forms,
        // give 0. Bytes above F4 come out as 3 here and are refused by the next test.
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (n == 0 || c > 0xF4 || pos_ + n > text_.size())
            return 0;
        for (size_t i = 1; i < n; ++i)
            if ((at(pos_ + i) & 0xC0) != 0x80)
                return 0;
        unsigned char c1 = at(pos_ + 1);
        if (c == 0xE0 && c1 < 0xA0)
            return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0)
            return 0;  // surrogate
        // Overlong as well: a four-byte form of a code point below 0x10000.
        if (c == 0xF0 && c1 < 0x90)
            return 0;
        // Beyond 0x10FFFF, the last code point.
        if (c == 0xF4 && c1 >= 0x90)
            return 0;
        return n;
    }

    // Reads a key or a string value from its opening quote and returns it with the escapes
    // resolved. The caller must have seen the quote.
    std::optional<std::string> String() {
        ++pos_;  // the quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) {
                Fail("the string is not closed");
                return std::nullopt;
            }
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Line breaks and tabs inside a string must be escaped too. The byte 0x7F is accepted
            // as it stands, although WriteString escapes it.
            if (c < 0x20) {
                Fail("a control character in a string");
                return std::nullopt;
            }
            if (c == '\\') {
                ++pos_;
                if (pos_ >= text_.size()) {
                    Fail("the string is not closed");
                    return std::nullopt;
                }
                char e = text_[pos_++];
                switch (e) {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        std::optional<uint32_t> cp = Hex4();
                        if (!cp) {
                            Fail("a bad \\u escape");
                            return std::nullopt;
                        }
                        if (*cp >= 0xD800 && *cp < 0xDC00) {
                            std::optional<uint32_t> low;
                            if (Literal("\\u"))
                                low = Hex4();
                            if (!low || *low < 0xDC00 || *low >= 0xE000) {
                                Fail("a lone surrogate in a \\u escape");
                                return std::nullopt;
                            }
                            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else if (*cp >= 0xDC00 && *cp < 0xE000) {
                            Fail("a lone surrogate in a \\u escape");
                            return std::nullopt;
                        }
                        AppendUtf8(out, *cp);
                        break;
                    }
                    default:
                        Fail("an unknown escape");
                        return std::nullopt;
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            // The whole sequence is checked and copied at once, so the next round starts on a
            // character and not on a continuation byte.
            size_t n = Utf8Sequence();
            if (n == 0) {
                Fail("a string that is not UTF-8");
                return std::nullopt;
            }
            out.append(text_.substr(pos_, n));
            pos_ += n;
        }
    }

    std::string_view text_;
    JsonError* error_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<Json> ParseJson(std::string_view text, JsonError* error) {
    // Cleared first, because Fail keeps a message that is already there; one left from an earlier
    // parse would hide the new one.
    if (error)
        *error = JsonError{};
    return Parser(text, error).Document();
}

}  // namespace velk::cli
