/*
 * Parses and words command-line values. ReadWholeNumber checks the spelling first, then converts
 * and checks the range, and builds each refusal through Refused. Wrap lays out help text by
 * counting columns, and PlainUsageText recognises a few fixed message shapes and rewrites them,
 * handing back whatever it does not recognise.
 */
#include "options/command_words.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace velk::options {

bool LooksLikeNumber(const std::string& v) {
    if (v.empty() || v.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    char* end = nullptr;
    std::strtod(v.c_str(), &end);
    // The character filter lets through text such as "1-2" or "e5"; only when strtod consumes the
    // whole string is it a number.
    return end == v.c_str() + v.size();
}

bool IsWholeNumber(const std::string& v) {
    // The sign is skipped by position, so "-" alone fails the size test and "+-5" fails the digit
    // test.
    const size_t sign = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    return v.size() > sign && v.find_first_not_of("0123456789", sign) == std::string::npos;
}

std::string Refused(const std::string& rule, const std::string& v, const std::string& why) {
    return rule + "; " + (v.empty() ? std::string("none was given") : v + " " + why);
}

bool ReadWholeNumber(const std::string& v, long long min, long long max, long long& out,
                     std::string& error) {
    const std::string rule =
        "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (!IsWholeNumber(v)) {
        error = Refused(rule, v, LooksLikeNumber(v) ? "is not a whole number" : "is not a number");
        return false;
    }
    errno = 0;
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    // On overflow strtoll returns the nearest limit and sets ERANGE, so comparing n alone would
    // accept an overflow when max is the largest long long. The sign tells which end was passed.
    if ((errno == ERANGE && v[0] != '-') || n > max) {
        error = Refused(rule, v, "is too large");
        return false;
    }
    if (errno == ERANGE || n < min) {
        error = Refused(rule, v, "is too small");
        return false;
    }
    out = n;
    return true;
}

std::string Wrap(const std::string& words, size_t first, size_t indent, size_t width) {
    std::istringstream in(words);
    std::string text, word;
    size_t column = first;
    bool lineEmpty = true;
    while (in >> word) {
        // The 1 is the space before the word. With first 10 and width 20, a 9-letter word brings
        // column to 19, and a following 1-letter word would need 21, so it wraps. A word too long
        // for any line still goes out whole, because an empty line is never broken.
        if (!lineEmpty && column + 1 + word.size() > width) {
            text.append(1, '\n').append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineEmpty = false;
    }
    return text;
}

std::string PlainUsageText(const std::string& what) {
    const std::string repeated = ": At Most 1 required but received ";
    const size_t at = what.find(repeated);
    if (at != std::string::npos && what.rfind("--", 0) == 0)
        return what.substr(0, at) + " may be given only once";
    if (what.rfind("--", 0) != 0)
        return what;
    const size_t colon = what.find(": ");
    if (colon == std::string::npos)
        return what;
    // "--port: 1 required DEVICE missing": the value is missing.
    const std::string missing = ": 1 required ";
    // The size test keeps size() - 8 from wrapping below zero. For the example above, colon is 6
    // and the prefix 13 long, so the 6 characters from 19 on, "DEVICE", are put in the brackets.
    if (what.compare(colon, missing.size(), missing) == 0 && what.size() > 8 &&
        what.compare(what.size() - 8, 8, " missing") == 0)
        return what.substr(0, colon) + " needs a value (" +
               what.substr(colon + missing.size(), what.size() - 8 - colon - missing.size()) + ")";
    // A check of ours: "--slot: takes ..." reads "--slot takes ...".
    for (const char* verb : {": takes ", ": needs "})
        if (what.compare(colon, std::string(verb).size(), verb) == 0 && what.find(' ') == colon + 1)
            return what.substr(0, colon) + what.substr(colon + 1);
    return what;
}

}  // namespace velk::options
