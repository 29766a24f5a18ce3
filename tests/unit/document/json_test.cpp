/*
 * Checks the JSON reader and writer against each other and against fixed texts. Text goes through
 * ParseJson, which gives a value or fills a JsonError with message, line and column, and DumpJson
 * or DumpJsonCompact turns the value back into text. Two tables pin the exact message and position
 * of refusals, one for syntax and one for numbers too large for a double. The rest covers nesting
 * depth and the way Latin-1 bytes pass through UTF-8 and back.
 */
#include "document/json.h"

#include <gtest/gtest.h>

#include "document/notation.h"

namespace velk {
namespace {

TEST(Json, ParsesAndDumpsAgain) {
    const char* text =
        R"({"a": [1, -2.5, 1e3, true, false, null], "b": {"c": "x\"\\\/\n\u00e9\ud83d\ude00"}, "": []})";
    JsonError error;
    std::optional<Json> j = ParseJson(text, &error);
    ASSERT_TRUE(j) << error.message;
    EXPECT_EQ((*j)["a"].size(), 6u);
    // Being an integer goes by value and not by spelling: 1e3 gives 1000 although the writer shows
    // it as 1000.0, while -2.5 gives nothing.
    EXPECT_EQ(*JsonInteger((*j)["a"][2]), 1000);
    EXPECT_FALSE(JsonInteger((*j)["a"][1]));
    EXPECT_EQ((*j)["b"]["c"], "x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
    // Keys stay in the order they were read, in both forms of the writer.
    EXPECT_EQ(DumpJsonCompact(*j),
              "{\"a\": [1, -2.5, 1000.0, true, false, null], \"b\": {\"c\": "
              "\"x\\\"\\\\/\\n\xC3\xA9\xF0\x9F\x98\x80\"}, \"\": []}");
    std::optional<Json> again = ParseJson(DumpJson(*j), &error);
    ASSERT_TRUE(again) << error.message;
    EXPECT_EQ(*again, *j);
    // The error pointer may be null when the caller does not need the reason.
    EXPECT_EQ(ParseJson(DumpJsonCompact(*j), nullptr), j);
}

// Duplicate keys count per object: in the two-line case "b" may appear in the outer object and in
// both inner ones, and only the second "b" within the same object is refused.
TEST(Json, RefusesWhatIsNotStrictJson) {
    // Where the reader stopped: the last character it read.
    struct Case {
        const char* text;
        // Both count from 1. In "[1,]" the offending bracket is column 4. When the text runs out
        // the column is one past the end, so the five characters of "\"open" give 6, and a line
        // break counts as the last column of its line.
        int line, column;
        const char* message;
    } cases[] = {
        {"", 1, 1, "a value is missing"},
        {"[1,]", 1, 4, "not a JSON value"},
        {"{\"a\":1,}", 1, 8, "a key is expected"},
        {"{1:2}", 1, 2, "a key is expected"},
        {"{\"a\" 1}", 1, 6, "':' is expected"},
        {"[1 2]", 1, 4, "',' or ']' is expected"},
        {"01", 1, 2, "unexpected text after the value"},
        {"1 2", 1, 3, "unexpected text after the value"},
        {"{\"a\":1,\"a\":2}", 1, 10, "duplicate key \"a\""},
        {"{\"a\":{\"b\":1},\n \"b\":{\"b\":2,\"b\":3}}", 2, 15, "duplicate key \"b\""},
        {"\"tab\there\"", 1, 5, "a control character in a string"},
        {"\"\\ud800\"", 1, 8, "a lone surrogate in a \\u escape"},
        {"\"\\u12\"", 1, 6, "a bad \\u escape"},
        {"\"\\x41\"", 1, 3, "an unknown escape"},
        {"\"open", 1, 6, "the string is not closed"},
        {"\"\xC3(\"", 1, 3, "a string that is not UTF-8"},
        {"\"\xED\xA0\x80\"", 1, 3, "a string that is not UTF-8"},
        {"\"\xC0\xAF\"", 1, 2, "a string that is not UTF-8"},
        {"{\n  \"a\": tru\n}", 2, 11, "not a JSON value"},
        {"-", 1, 2, "a digit is expected"},
        {"1.", 1, 3, "a digit is expected after '.'"},
        {"1e", 1, 3, "a digit is expected in the exponent"},
        {"NaN", 1, 1, "not a JSON value"},
    };
    for (const auto& c : cases) {
        JsonError error;
        EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << ": " << error.message;
        EXPECT_EQ(error.column, c.column) << c.text << ": " << error.message;
    }
}

// A number beyond a double's range threw past the parse errors and aborted
// the program; it is a refusal that says where the number begins.
TEST(Json, NumbersBeyondADoubleAreRefusedWhereTheyBegin) {
    // This is 10 to the power 400 written without an exponent, so the range check is also tried on
    // plain digits. The message quotes only the first 24 characters.
    const std::string digits400 = "1" + std::string(400, '0');
    struct Case {
        std::string text;
        int line, column;
        std::string message;
    } cases[] = {
        {"1e400", 1, 1, "a number out of range (1e400)"},
        {"-1e400", 1, 1, "a number out of range (-1e400)"},
        {R"({"format":"velk-frame","version":1e999})", 1, 34, "a number out of range (1e999)"},
        {"[1,\n  2.5E+999 ]", 2, 3, "a number out of range (2.5E+999)"},
        {"[" + digits400 + "]", 1, 2, "a number out of range (" + digits400.substr(0, 24) + "...)"},
    };
    for (const auto& c : cases) {
        JsonError error;
        EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
    }
    // Small ones are only rounded to 0, as any reader does.
    EXPECT_TRUE(ParseJson("1e-400", nullptr));
}

TEST(Json, NestingIsBounded) {
    // All 64 levels are closed, so depth is the only thing that could make this fail.
    std::string deep(64, '[');
    deep += std::string(64, ']');
    EXPECT_TRUE(ParseJson(deep, nullptr));
    // None of these brackets is closed, yet the message must be about depth, so the reader has to
    // stop at its limit and not go on to the end of the text.
    std::string tooDeep(100000, '[');
    JsonError error;
    EXPECT_FALSE(ParseJson(tooDeep, &error));
    EXPECT_EQ(error.message, "nested too deeply");
}

TEST(Json, EveryLatin1ByteSurvivesTheWriterAndReader) {
    std::string bytes;
    // Covers control characters, the quote and the backslash, which need escapes, and 80 to FF,
    // which take two bytes in UTF-8. The counter is an int because a char could not reach 256 to
    // end the loop.
    for (int c = 1; c < 256; ++c)
        bytes += static_cast<char>(c);
    Json j(Latin1ToUtf8(bytes));
    std::optional<Json> back = ParseJson(DumpJson(j), nullptr);
    ASSERT_TRUE(back);
    // Starts as true so that the check below proves the call cleared it. The euro sign then has to
    // set it again.
    bool lossy = true;
    EXPECT_EQ(Utf8ToLatin1(back->get<std::string>(), &lossy), bytes);
    EXPECT_FALSE(lossy);
    Utf8ToLatin1("\xE2\x82\xAC", &lossy);  // the euro sign is not Latin-1
    EXPECT_TRUE(lossy);
}

}  // namespace
}  // namespace velk
