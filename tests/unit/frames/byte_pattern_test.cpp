// The patterns velk-frame match and the monitor's find take, on tables of
// texts, and the search for them in a row's bytes.

#include "frames/byte_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velk::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteHexParse, PairsWithOrWithoutBlanks) {
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"02 41 03", Bytes{0x02, 0x41, 0x03}},
        {"024103", Bytes{0x02, 0x41, 0x03}},
        {"\t0a  Ff ", Bytes{0x0A, 0xFF}},
        {"", Bytes{}},
        {"   ", Bytes{}},
        {"0 2", std::nullopt},   // a pair split by a blank
        {"024", std::nullopt},   // an odd digit count
        {"0G", std::nullopt},    // not a hex digit
        {"0x02", std::nullopt},  // no prefixes
        {"02,41", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexBytes(c.text), c.bytes) << '[' << c.text << ']';
}

TEST(BytePatternParse, HexOrQuotedTextAndNothingEmpty) {
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"02 41", Bytes{0x02, 0x41}},
        {"  0241  ", Bytes{0x02, 0x41}},
        {"\"AB\"", Bytes{'A', 'B'}},
        {" \"A B\" ", Bytes{'A', ' ', 'B'}},
        {"\"0 2\"", Bytes{'0', ' ', '2'}},   // quoted digits are text
        {"\"a\"b\"", Bytes{'a', '"', 'b'}},  // an inner quote is a character
        {"\"\"", std::nullopt},              // empty text
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"\"AB", std::nullopt},  // unclosed
        {"\"", std::nullopt},
        {"AB", Bytes{0xAB}},  // without quotes: hex
        {"ABC", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBytePattern(c.text), c.bytes) << '[' << c.text << ']';
}

TEST(ContainsBytes, AnywhereInTheCountedBytesOnly) {
    const Bytes row{0x02, 0x41, 0x42, 0x03, 0x41};
    struct Case {
        Bytes pattern;
        int32_t count;
        bool found;
    } cases[] = {
        {{0x02}, 5, true},
        {{0x41, 0x42}, 5, true},
        {{0x03, 0x41}, 5, true},                           // at the very end
        {{0x42, 0x41}, 5, false},                          // the bytes, not in this order
        {{0x03, 0x41}, 4, false},                          // past the counted bytes
        {{0x02, 0x41, 0x42, 0x03, 0x41, 0x00}, 5, false},  // longer than the row
        {{}, 5, false},
        {{0x02}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsBytes(row.data(), c.count, c.pattern), c.found)
            << c.pattern.size() << " in " << c.count;
}

}  // namespace
}  // namespace velk::test
