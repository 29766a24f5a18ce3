/*
 * Pulls typed values out of one JSON object and checks them on the way. Each typed read goes
 * through Get, which notes the key as known, and Done then compares the object's members with
 * those notes, so it has to come after the last read. Refusals go into the caller's error string,
 * which doubles as the success flag: text already in it makes ok() false from the start.
 */
#include "document/json_field_reader.h"

#include <optional>

#include "document/notation.h"

namespace velk {

JsonFieldReader::JsonFieldReader(const Json& obj, std::string where, std::string& error)
    : obj_(obj), where_(std::move(where)), error_(error) {
    if (!obj.is_object())
        Fail("must be an object");
}

bool JsonFieldReader::Fail(const std::string& what) {
    // Later refusals are dropped, so the message names the first cause: where "frame 3" gives
    // "frame 3: must be an object".
    if (error_.empty())
        error_ = where_ + (where_.empty() ? "" : ": ") + what;
    return false;
}

const Json* JsonFieldReader::Get(const char* key, bool required) {
    // Noted even when the member is absent or of the wrong type.
    used_.insert(key);
    if (!obj_.is_object())
        return nullptr;
    const Json* v = FindMember(obj_, key);
    if (!v && required)
        Fail(std::string("\"") + key + "\" is missing");
    return v;
}

bool JsonFieldReader::Int(const char* key, int64_t low, int64_t high, int64_t& value,
                          bool required) {
    const Json* v = Get(key, required);
    // Absent leaves value alone; the result is false if Get just refused a required key or an
    // earlier refusal stands.
    if (!v)
        return ok();
    // JsonInteger also takes whole floats, so 3.0 reads as 3 while 3.5 is refused.
    std::optional<int64_t> i = JsonInteger(*v);
    if (!i || *i < low || *i > high)
        return Fail(std::string("\"") + key + "\" must be a whole number from " +
                    std::to_string(low) + " to " + std::to_string(high));
    value = *i;
    return true;
}

bool JsonFieldReader::Text(const char* key, size_t maxChars, std::string& value, bool required) {
    const Json* v = Get(key, required);
    if (!v)
        return ok();
    if (!v->is_string())
        return Fail(std::string("\"") + key + "\" must be a string");
    bool lossy = false;
    std::string bytes = Utf8ToLatin1(v->get_ref<const std::string&>(), &lossy);
    if (lossy)
        return Fail(std::string("\"") + key + "\" holds a character beyond Latin-1");
    // The document's texts end at a 0 byte: what followed would be lost.
    if (bytes.find('\0') != std::string::npos)
        return Fail(std::string("\"") + key + "\" holds the character U+0000");
    // Counted after conversion, so "é" is one character here though two bytes in UTF-8.
    if (bytes.size() > maxChars)
        return Fail(std::string("\"") + key + "\" takes at most " + std::to_string(maxChars) +
                    " characters");
    value = bytes;
    return true;
}

bool JsonFieldReader::Code(const char* key, const std::vector<std::pair<std::string, int>>& names,
                           int& value) {
    const Json* v = Get(key, false);
    if (!v)
        return ok();
    if (v->is_string()) {
        for (const auto& [name, code] : names) {
            if (v->get_ref<const std::string&>() == name) {
                value = code;
                return true;
            }
        }
        std::string list;
        for (const auto& [name, code] : names)
            list += (list.empty() ? "" : ", ") + name;
        return Fail(std::string("\"") + key + "\" must be one of " + list + " or a number");
    }
    int64_t i = 0;
    // Int looks the key up again, which is harmless because used_ is a set.
    if (!Int(key, 0, 65535, i))
        return false;
    value = static_cast<int>(i);
    return true;
}

bool JsonFieldReader::Done() {
    if (!ok() || !obj_.is_object())
        return false;
    for (const auto& [k, v] : obj_.items())
        if (!used_.count(k))
            return Fail("unknown key \"" + k + "\"");
    return true;
}

}  // namespace velk
