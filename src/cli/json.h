#pragma once

// A small JSON value with a strict reader and a stable, indented writer.
// Objects keep their keys in the order they were added or read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::cli {

class Json {
  public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : kind_(Kind::Bool), bool_(b) {}
    Json(int v) : kind_(Kind::Number), number_(v) {}
    Json(int64_t v) : kind_(Kind::Number), number_(static_cast<double>(v)) {}
    Json(double v) : kind_(Kind::Number), number_(v) {}
    Json(const char* s) : kind_(Kind::String), string_(s) {}
    Json(std::string s) : kind_(Kind::String), string_(std::move(s)) {}

    static Json MakeArray() {
        Json j;
        j.kind_ = Kind::Array;
        return j;
    }
    static Json MakeObject() {
        Json j;
        j.kind_ = Kind::Object;
        return j;
    }

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsBool() const { return kind_ == Kind::Bool; }
    bool IsNumber() const { return kind_ == Kind::Number; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsObject() const { return kind_ == Kind::Object; }

    bool AsBool() const { return bool_; }
    double AsNumber() const { return number_; }
    // The value as an integer when it is a whole number within int64 range.
    std::optional<int64_t> AsInteger() const;
    const std::string& AsString() const { return string_; }

    // Arrays.
    const std::vector<Json>& Items() const { return items_; }
    Json& Push(Json v) {
        items_.push_back(std::move(v));
        return items_.back();
    }

    // Objects.
    const std::vector<Member>& Members() const { return members_; }
    const Json* Find(std::string_view key) const;
    Json& Set(std::string key, Json v);  // replaces an existing key
    // Adds a key the caller knows is not there yet, without looking for it.
    Json& Append(std::string key, Json v);

    bool operator==(const Json& o) const;

    // Indented with two spaces, keys in their order, a newline at the end.
    std::string Dump() const;
    // Single-line form, for messages.
    std::string DumpCompact() const;

  private:
    void Write(std::string& out, int indent, bool pretty) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<Member> members_;
};

struct JsonError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Strict JSON (RFC 8259): one value, nothing but white space around it,
// nesting at most 64 deep, duplicate keys refused, strings valid UTF-8.
std::optional<Json> ParseJson(std::string_view text, JsonError* error);

}  // namespace velk::cli
