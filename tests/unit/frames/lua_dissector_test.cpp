// The dissector's script: every text of the document goes in as an escaped
// string, so the script's own bytes are plain ASCII whatever the names hold.

#include "frames/lua_dissector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/core/frame_builder.h"

namespace velk::test {
namespace {

TEST(LuaDissector, StringLiteralsEscapeEverythingButPlainCharacters) {
    EXPECT_EQ(LuaStringLiteral("POLL 1"), "\"POLL 1\"");
    EXPECT_EQ(LuaStringLiteral("a\"b\\c"), "\"a\\034b\\092c\"");
    EXPECT_EQ(LuaStringLiteral(std::string("\n\0\xC4]]", 5)), "\"\\010\\000\\196]]\"");
    // Three digits always, so a digit after an escape stays a digit.
    EXPECT_EQ(LuaStringLiteral("\x05"
                               "0"),
              "\"\\0050\"");
}

TEST(LuaDissector, TheScriptIsPlainAsciiWhateverTheNamesHold) {
    Image image = DocumentOf({
        {0, {.name = "]]\"\n--\xC4", .header = {0x02}, .tail = {0x03}}},
        {2,
         {.name = "B",
          .direction = 2,
          .header = {'"', '\\'},
          .segments = {{SegmentType::ConstAscii, "\n]]", 3}},
          .tail = {0xFF}}},
    });
    const std::string lua = BuildLuaDissector(image, "dir\n]]--/a\"b.frm");
    EXPECT_TRUE(std::all_of(lua.begin(), lua.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\n' || (u >= 0x20 && u < 0x7F);
    }));
    // Each text stands once, escaped, where the table expects it.
    EXPECT_NE(lua.find("name = \"]]\\034\\010--\\195\\132\""), std::string::npos) << lua;
    EXPECT_NE(lua.find("local SOURCE = \"dir\\010]]--/a\\034b.frm\""), std::string::npos);
    EXPECT_NE(lua.find("values = \"\\034\\092\\010]]\\255\""), std::string::npos);
    EXPECT_NE(lua.find("DissectorTable.get(\"wtap_encap\"):add(encaps.USER0, velk)"),
              std::string::npos);
}

}  // namespace
}  // namespace velk::test
