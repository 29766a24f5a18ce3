#pragma once

// The simulator's readers of option values: whole numbers (decimal, as
// velk-frame reads them, with its words for a bad one) and the KEY=VALUE
// lists of --fault, --traffic and --traffic-frames.

#include <string>
#include <vector>

namespace velk::sim {

// Decimal digits only (a leading zero is no octal, "0x" no hex). The error
// reads as velk-frame's: "takes a whole number from 0 to 55; 08x is not a
// number"; the caller puts the name in front.
bool ReadWholeNumber(const std::string& text, long long min, long long max, long long& out,
                     std::string& error);
// Decimal, or hex after "0x": for codes written in hex (PLC type, NAK code).
bool ReadCode(const std::string& text, long long max, long long& out, std::string& error);
// A number with a point or an exponent allowed, min <= n <= max; with
// aboveMin, min itself is refused ("takes a number above 0 and at most 10000").
bool ReadNumber(const std::string& text, double min, double max, bool aboveMin, double& out,
                std::string& error);

struct KeyValue {
    std::string key;
    std::string value;
};

// "key=value,key=value": every key one of keys, each at most once. A key in
// restKeys takes all that follows its '=' (commas too), so it can name a
// file whose name holds commas; nothing can follow it. what names the list
// in errors ("fault 'split'", "--traffic").
bool ReadKeyValues(const std::string& text, const std::vector<std::string>& keys,
                   const std::vector<std::string>& restKeys, const std::string& what,
                   std::vector<KeyValue>& out, std::string& error);

}  // namespace velk::sim
