/*
 * Checks the JSON reader and writer against each other and against fixed expectations. Valid text
 * must survive a parse, dump and parse again, while malformed text must be refused with a message
 * and an exact position. The last test joins them to the Latin-1 conversions.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include "document/notation.h"

namespace velk::cli {
namespace {

TEST(Json, ParsesAndDumpsAgain) {
    const char* text =
        R"({"a": [1, -2.5, 1e3, true, false, null], "b": {"c": "x\"\\\/\n\u00e9\ud83d\ude00"}, "": []})";
    JsonError error;
    std::optional<Json> j = ParseJson(text, &error);
    ASSERT_TRUE(j) << error.message;
    EXPECT_EQ(j->Find("a")->Items().size(), 6u);
    // AsInteger goes by the value, not the spelling: 1e3 yields 1000, while -2.5 yields nothing.
    EXPECT_EQ(*j->Find("a")->Items()[2].AsInteger(), 1000);
    EXPECT_FALSE(j->Find("a")->Items()[1].AsInteger());
    EXPECT_EQ(j->Find("b")->Find("c")->AsString(), "x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
    std::optional<Json> again = ParseJson(j->Dump(), &error);
    ASSERT_TRUE(again) << error.message;
    EXPECT_EQ(*again, *j);
    EXPECT_EQ(ParseJson(j->DumpCompact(), nullptr), j);
}

// Lines and columns count from 1. A repeated key is reported just after its closing quote, column
// 11 here, and a misspelt literal at its first letter.
TEST(Json, RefusesWhatIsNotStrictJson) {
    struct Case {
        const char* text;
        int line, column;
    } cases[] = {
        {"", 1, 1},
        {"[1,]", 1, 4},
        {"{\"a\":1,}", 1, 8},
        {"01", 1, 3},
        {"1 2", 1, 3},
        {"{\"a\":1,\"a\":2}", 1, 11},
        {"\"tab\there\"", 1, 5},
        {"\"\\ud800\"", 1, 8},
        {"\"\\x41\"", 1, 4},
        {"\"open", 1, 6},
        {"\"\xC3(\"", 1, 2},
        {"\"\xED\xA0\x80\"", 1, 2},
        {"\"\xC0\xAF\"", 1, 2},
        {"{\n  \"a\": tru\n}", 2, 8},
        {"-", 1, 2},
        {"1.", 1, 3},
        {"NaN", 1, 1},
    };
    for (const auto& c : cases) {
        JsonError error;
        EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
        EXPECT_FALSE(error.message.empty()) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << ": " << error.message;
        EXPECT_EQ(error.column, c.column) << c.text << ": " << error.message;
    }
}

// 64 levels are accepted; the far deeper text must end in an error, not in exhausted stack.
TEST(Json, NestingIsBounded) {
    std::string deep(64, '[');
    deep += std::string(64, ']');
    EXPECT_TRUE(ParseJson(deep, nullptr));
    std::string tooDeep(100000, '[');
    JsonError error;
    EXPECT_FALSE(ParseJson(tooDeep, &error));
    EXPECT_EQ(error.message, "nested too deeply");
}

TEST(Json, EveryLatin1ByteSurvivesTheWriterAndReader) {
    std::string bytes;
    for (int c = 1; c < 256; ++c)
        bytes += static_cast<char>(c);
    Json j(Latin1ToUtf8(bytes));
    std::optional<Json> back = ParseJson(j.Dump(), nullptr);
    ASSERT_TRUE(back);
    // Starts as true so that the check below proves the conversion itself wrote false.
    bool lossy = true;
    EXPECT_EQ(Utf8ToLatin1(back->AsString(), &lossy), bytes);
    EXPECT_FALSE(lossy);
    Utf8ToLatin1("\xE2\x82\xAC", &lossy);  // the euro sign is not Latin-1
    EXPECT_TRUE(lossy);
}

}  // namespace
}  // namespace velk::cli
