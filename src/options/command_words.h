#pragma once

// What velk-frame and velk-plc-sim say alike on their command lines: a
// number read in decimal and refused in the same words, the help's text
// wrapped to the terminal's width, and CLI11's messages said plainer.

#include <cstddef>
#include <string>

namespace velk::options {

// Written as a number: digits, a point, an exponent (strtod's "inf", "nan"
// and hex floats are not meant by anybody here).
bool LooksLikeNumber(const std::string& text);
// An optional sign and decimal digits.
bool IsWholeNumber(const std::string& text);
// "RULE; TEXT WHY", or "RULE; none was given" for an empty text.
std::string Refused(const std::string& rule, const std::string& text, const std::string& why);

// Decimal digits only (a leading zero is no octal, "0x" no hex), min <= n <=
// max. The error reads "takes a whole number from 0 to 55; 08x is not a
// number"; the caller puts the option's name in front.
bool ReadWholeNumber(const std::string& text, long long min, long long max, long long& out,
                     std::string& error);

// words wrapped to width columns, each line but the first indented by
// indent; the first continues a line that is first columns wide already.
std::string Wrap(const std::string& words, size_t first, size_t indent, size_t width);

// A CLI11 parse error's text (what()) in our words: "--slot needs a value
// (N)", "--port may be given only once", "--slot takes ..." for a check of
// ours; any other text as it stands.
std::string PlainUsageText(const std::string& what);

}  // namespace velk::options
