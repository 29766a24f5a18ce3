#pragma once

// Reads the members of one JSON object for velk-frame import: each read
// names its key, unknown keys and wrong types are refused, and the first
// refusal is kept as a line naming where it was found.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/json.h"

namespace velk {

class JsonFieldReader {
  public:
    // where: "frame 3", "basic.comm"... prefixed to every refusal.
    JsonFieldReader(const Json& obj, std::string where, std::string& error);

    bool ok() const { return error_.empty(); }

    // Keeps the first refusal; always false.
    bool Fail(const std::string& what);

    // The member, or nullptr (a refusal when it is required).
    const Json* Get(const char* key, bool required);

    // A whole number within [low, high]; absent keeps value.
    bool Int(const char* key, int64_t low, int64_t high, int64_t& value, bool required = false);

    // A text of at most maxChars Latin-1 characters, returned as bytes.
    bool Text(const char* key, size_t maxChars, std::string& value, bool required = false);

    // A name from names (with its code) or a whole number 0..65535.
    bool Code(const char* key, const std::vector<std::pair<std::string, int>>& names, int& value);

    // Refuses the first member no read asked for.
    bool Done();

  private:
    const Json& obj_;
    std::string where_;
    std::string& error_;
    std::set<std::string> used_;
};

}  // namespace velk
