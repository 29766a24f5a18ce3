#include "document/json.h"

#include <cmath>
#include <iterator>
#include <unordered_set>
#include <vector>

namespace velk {

namespace {

constexpr int kMaxDepth = 64;

// Walks the text for the parser and keeps how far it has read, so that a
// refusal of ours (a duplicate key, too deep) can say where it stopped.
class CountingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* p, size_t* consumed) : p_(p), consumed_(consumed) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        if (consumed_)
            ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

  private:
    const char* p_ = nullptr;
    size_t* consumed_ = nullptr;
};

struct Refused {
    std::string message;
};

// byte: how many characters were read, the last of them where it stopped.
void Locate(std::string_view text, size_t byte, JsonError& error) {
    const size_t at = std::min(byte > 0 ? byte - 1 : 0, text.size());
    error.line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++error.line;
            lineStart = i + 1;
        }
    }
    error.column = static_cast<int>(at - lineStart) + 1;
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The reader's words for what the library found wrong; its own text where
// there is no such word.
std::string Describe(const std::string& what) {
    // "[json.exception.parse_error.101] parse error at line 1, column 4: TEXT"
    size_t colon = what.find(": ");
    std::string text = colon == std::string::npos ? what : what.substr(colon + 2);
    if (Has(text, "control character"))
        return "a control character in a string";
    if (Has(text, "missing closing quote"))
        return "the string is not closed";
    if (Has(text, "forbidden character after backslash"))
        return "an unknown escape";
    if (Has(text, "4 hex digits"))
        return "a bad \\u escape";
    if (Has(text, "surrogate"))
        return "a lone surrogate in a \\u escape";
    if (Has(text, "ill-formed UTF-8"))
        return "a string that is not UTF-8";
    if (Has(text, "invalid number; expected digit after '.'"))
        return "a digit is expected after '.'";
    if (Has(text, "after exponent"))
        return "a digit is expected in the exponent";
    if (Has(text, "invalid number"))
        return "a digit is expected";
    if (Has(text, "invalid literal"))
        return "not a JSON value";
    if (Has(text, "while parsing object key"))
        return "a key is expected";
    if (Has(text, "while parsing object separator"))
        return "':' is expected";
    if (Has(text, "while parsing object"))
        return "',' or '}' is expected";
    if (Has(text, "while parsing array"))
        return "',' or ']' is expected";
    if (Has(text, "unexpected end of input"))
        return "a value is missing";
    if (Has(text, "expected end of input"))
        return "unexpected text after the value";
    if (Has(text, "while parsing value"))
        return "not a JSON value";
    return text;
}

// "[json.exception.out_of_range.406] number overflow parsing '1e999'":
// the text after the bracket.
std::string LibraryText(const std::string& what) {
    const size_t close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
}

// A refusal the library makes outside its parse errors. An overflowing
// number is located where it begins; anything else where reading stopped.
void DescribeOther(std::string_view text, size_t consumed, const nlohmann::json::exception& e,
                   JsonError& error) {
    constexpr int kNumberOverflow = 406;
    const std::string what = LibraryText(e.what());
    const size_t open = what.find('\''), close = what.rfind('\'');
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&e) && e.id == kNumberOverflow &&
        open != std::string::npos && close > open) {
        const std::string number = what.substr(open + 1, close - open - 1);
        // The reader has read the number and, unless the text ends there, the
        // character after it.
        const bool after =
            consumed > 0 && consumed <= text.size() &&
            std::string_view("0123456789+-.eE").find(text[consumed - 1]) == std::string_view::npos;
        const size_t end = consumed - (after ? 1 : 0);
        const bool found =
            end >= number.size() && text.substr(end - number.size(), number.size()) == number;
        Locate(text, found ? end - number.size() + 1 : consumed, error);
        constexpr size_t kShown = 24;
        error.message = "a number out of range (" +
                        (number.size() > kShown ? number.substr(0, kShown) + "..." : number) + ")";
        return;
    }
    Locate(text, consumed, error);
    error.message = what;
}

void WriteCompact(const Json& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            out += first ? "" : ", ";
            first = false;
            out += Json(key).dump();
            out += ": ";
            WriteCompact(member, out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            out += i ? ", " : "";
            WriteCompact(v[i], out);
        }
        out += ']';
    } else {
        out += v.dump();
    }
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text, JsonError* error) {
    if (error)
        *error = JsonError{};
    size_t consumed = 0;
    // One set of keys per open object: checked as they come, so a large
    // object costs no walk of its members per key.
    std::vector<std::unordered_set<std::string>> keys;
    auto check = [&](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (depth >= kMaxDepth)
                    throw Refused{"nested too deeply"};
                if (event == Event::object_start)
                    keys.emplace_back();
                break;
            case Event::key:
                if (!keys.back().insert(parsed.get_ref<const std::string&>()).second)
                    throw Refused{"duplicate key " + parsed.dump()};
                break;
            case Event::object_end:
                keys.pop_back();
                break;
            default:
                break;
        }
        return true;
    };
    const CountingIterator first(text.data(), &consumed), last(text.data() + text.size(), nullptr);
    try {
        return Json::parse(first, last, check, true, false);
    } catch (const Refused& r) {
        if (error) {
            Locate(text, consumed, *error);
            error->message = r.message;
        }
    } catch (const nlohmann::json::parse_error& e) {
        if (error) {
            Locate(text, e.byte, *error);
            error->message = Describe(e.what());
        }
    } catch (const nlohmann::json::exception& e) {
        // A number beyond a double's range (out_of_range 406), or whatever
        // else the library finds: a refusal like any other, never an abort.
        if (error)
            DescribeOther(text, consumed, e, *error);
    }
    return std::nullopt;
}

std::string DumpJson(const Json& value) {
    return value.dump(2) + "\n";
}

std::string DumpJsonCompact(const Json& value) {
    std::string out;
    WriteCompact(value, out);
    return out;
}

std::optional<int64_t> JsonInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (!value.is_number_float())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

const Json* FindMember(const Json& value, std::string_view key) {
    if (!value.is_object())
        return nullptr;
    auto it = value.find(std::string(key));
    return it == value.end() ? nullptr : &*it;
}

}  // namespace velk
