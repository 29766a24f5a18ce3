#pragma once

// JSON for velk-frame: nlohmann's ordered value (keys stay in the order they
// were added or read), a strict reader that refuses duplicate keys and says
// where it stopped, and the indented writer the export prints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

using Json = nlohmann::ordered_json;

struct JsonError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Strict JSON (RFC 8259): one value, nothing but white space around it,
// nesting at most 64 deep, duplicate keys refused, strings valid UTF-8.
std::optional<Json> ParseJson(std::string_view text, JsonError* error);

// Indented with two spaces, keys in their order, a newline at the end.
std::string DumpJson(const Json& value);
// Single-line form with a space after ',' and ':', for messages.
std::string DumpJsonCompact(const Json& value);

// The value as an integer when it is a whole number within int64 range.
std::optional<int64_t> JsonInteger(const Json& value);

// The member key of an object, or nullptr (also when value is no object).
const Json* FindMember(const Json& value, std::string_view key);

}  // namespace velk
