/*
 * Checks and converts option values: single numbers, and KEY=VALUE lists split into pairs whose
 * values the caller converts afterwards. A reader that refuses its text returns false and puts the
 * reason in error. Decimal whole numbers go to the reader in options; hex codes and fractions are
 * converted here, with the text checked before strtoull or strtod sees it.
 */
#include "sim/key_values.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "options/command_words.h"

namespace velk::sim {

namespace {

using options::LooksLikeNumber;
using options::Refused;

bool Contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::string Listed(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : ", ") + words[i];
    return text;
}

}  // namespace

bool ReadWholeNumber(const std::string& v, long long min, long long max, long long& out,
                     std::string& error) {
    return options::ReadWholeNumber(v, min, max, out, error);
}

bool ReadCode(const std::string& v, long long max, long long& out, std::string& error) {
    // A bare 0x has no digits and falls through to the decimal reader.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        std::ostringstream rule;
        rule << "takes a number from 0 to " << max << " (0x" << std::uppercase << std::hex << max
             << ")";
        const std::string digits = v.substr(2);
        // strtoull would skip leading spaces and take a sign or a second 0x, so only hex digits
        // may reach it.
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return error = Refused(rule.str(), v, "is not a hex number"), false;
        // strtoull sets errno only on an error, so an old value has to go first.
        errno = 0;
        const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 16);
        if (errno == ERANGE || n > static_cast<unsigned long long>(max))
            return error = Refused(rule.str(), v, "is too large"), false;
        out = static_cast<long long>(n);
        return true;
    }
    return ReadWholeNumber(v, 0, max, out, error);
}

bool ReadNumber(const std::string& v, double min, double max, bool aboveMin, double& out,
                std::string& error) {
    std::ostringstream r;
    r << "takes a number " << (aboveMin ? "above " : "from ") << min
      << (aboveMin ? " and at most " : " to ") << max;
    const std::string rule = r.str();
    if (!LooksLikeNumber(v))
        return error = Refused(rule, v, "is not a number"), false;
    errno = 0;
    const double n = std::strtod(v.c_str(), nullptr);
    // ERANGE can also mean underflow: 1e-400 goes on to the range tests as a value at or near
    // zero, while 1e999 comes back as infinity and is refused here.
    if (errno == ERANGE && std::fabs(n) >= 1)
        return error = Refused(rule, v, n > 0 ? "is too large" : "is too small"), false;
    if (n > max)
        return error = Refused(rule, v, "is too large"), false;
    // Negated so that a NaN, which fails both comparisons, is refused too.
    if (aboveMin ? !(n > min) : !(n >= min))
        return error = Refused(rule, v, "is too small"), false;
    out = n;
    return true;
}

bool ReadKeyValues(const std::string& text, const std::vector<std::string>& keys,
                   const std::vector<std::string>& restKeys, const std::string& what,
                   std::vector<KeyValue>& out, std::string& error) {
    out.clear();
    size_t at = 0;
    // At equality an empty item is still read, so an empty text or a trailing comma is refused
    // instead of ignored.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t eq = item.find('=');
        // Only the first '=' splits, so a value can hold more of them or be empty; an empty key is
        // refused.
        if (eq == std::string::npos || eq == 0) {
            error = what + ": '" + item + "' is not KEY=VALUE";
            return false;
        }
        KeyValue kv{item.substr(0, eq), item.substr(eq + 1)};
        if (Contains(restKeys, kv.key)) {
            // Taken from text again, since item was cut at the comma; setting comma to npos ends
            // the loop.
            kv.value = text.substr(at + eq + 1);
            comma = std::string::npos;
        } else if (!Contains(keys, kv.key)) {
            std::vector<std::string> all = keys;
            all.insert(all.end(), restKeys.begin(), restKeys.end());
            error =
                what + " takes no key '" + kv.key + "'" +
                (all.empty() ? std::string(" (it takes none)") : " (keys: " + Listed(all) + ")");
            return false;
        }
        for (const KeyValue& before : out) {
            if (before.key == kv.key) {
                error = what + ": " + kv.key + " is given twice";
                return false;
            }
        }
        out.push_back(std::move(kv));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

}  // namespace velk::sim
