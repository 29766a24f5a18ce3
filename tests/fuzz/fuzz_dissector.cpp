// The dissector generator on a frame image from outside: the script is plain
// text, every literal in it an escaped string, and, with a Lua 5.2 parser at
// hand, the whole script parses and its data part gives back the source
// name and every frame's number, name and pattern byte for byte.
// Input: one byte n (taken modulo 64), n bytes of source name, the image.

#include <algorithm>
#include <cstring>
#include <string>

#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/notation.h"
#include "frames/frame_matcher.h"
#include "frames/lua_dissector.h"
#include "fuzz_target.h"

#if VELK_FUZZ_LUA
#include <lua5.2/lua.hpp>
#endif

namespace {

// Outside string literals only plain ASCII; inside one, a backslash starts
// a three-digit escape and nothing else; every literal is closed on its line.
bool OnlyEscapedLiterals(const std::string& lua) {
    bool inLiteral = false;
    for (size_t i = 0; i < lua.size(); ++i) {
        const auto c = static_cast<unsigned char>(lua[i]);
        if (c != '\n' && (c < 0x20 || c >= 0x7F))
            return false;
        if (!inLiteral) {
            // The body's own Lua has no long strings; a comment runs to the line's end.
            if (c == '-' && i + 1 < lua.size() && lua[i + 1] == '-')
                i = lua.find('\n', i) == std::string::npos ? lua.size() : lua.find('\n', i);
            else if (c == '"')
                inLiteral = true;
            else if (c == '\'') {
                const size_t close = lua.find('\'', i + 1);
                if (close == std::string::npos || lua.find('\n', i) < close)
                    return false;
                i = close;
            }
            continue;
        }
        if (c == '\n')
            return false;
        if (c == '"') {
            inLiteral = false;
        } else if (c == '\\') {
            if (i + 3 >= lua.size())
                return false;
            for (size_t k = 1; k <= 3; ++k)
                if (lua[i + k] < '0' || lua[i + k] > '9')
                    return false;
            i += 3;
        }
    }
    return !inLiteral;
}

#if VELK_FUZZ_LUA
std::string StringField(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string text = s ? std::string(s, n) : std::string("(not a string)");
    lua_pop(L, 1);
    return text;
}

lua_Integer IntegerField(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    const lua_Integer v = lua_isnumber(L, -1) ? lua_tointeger(L, -1) : -999;
    lua_pop(L, 1);
    return v;
}

void CheckWithLua(const std::string& lua, const std::string& source, const velk::Image& image,
                  const velk::FrameLayouts& layouts) {
    lua_State* L = luaL_newstate();
    FUZZ_CHECK(L != nullptr);
    // The whole script is Lua; it is only compiled, its body needs Wireshark.
    FUZZ_CHECK(luaL_loadbuffer(L, lua.data(), lua.size(), "=dissector") == LUA_OK);
    lua_pop(L, 1);
    // The data part runs in a state without libraries: table constructors only.
    const size_t body = lua.find("\nlocal velk = Proto(");
    FUZZ_CHECK(body != std::string::npos);
    const std::string data = lua.substr(0, body) + "\nreturn SOURCE, CHANNEL, FRAMES\n";
    FUZZ_CHECK(luaL_loadbuffer(L, data.data(), data.size(), "=data") == LUA_OK);
    FUZZ_CHECK(lua_pcall(L, 0, 3, 0) == LUA_OK);
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    FUZZ_CHECK(s != nullptr && std::string(s, n) == source);
    FUZZ_CHECK(lua_tointeger(L, 2) == image.U16(velk::doc::kChannel));
    FUZZ_CHECK(lua_istable(L, 3));
    const auto& all = layouts.Layouts();
    FUZZ_CHECK(lua_rawlen(L, 3) == all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        lua_rawgeti(L, 3, static_cast<int>(i + 1));
        const int f = lua_gettop(L);
        FUZZ_CHECK(lua_istable(L, f));
        const velk::FrameRecord r = velk::FrameRecord::From(image, all[i].frame);
        FUZZ_CHECK(IntegerField(L, f, "number") == all[i].frame);
        FUZZ_CHECK(StringField(L, f, "name") == velk::Latin1ToUtf8(r.Name()));
        const std::string values = StringField(L, f, "values"), mask = StringField(L, f, "mask");
        FUZZ_CHECK(values.size() == all[i].bytes.size() && mask.size() == values.size());
        for (size_t b = 0; b < values.size(); ++b) {
            const velk::FrameLayouts::Byte& want = all[i].bytes[b];
            FUZZ_CHECK(mask[b] == (want.any ? '.' : 'x'));
            FUZZ_CHECK(want.any || static_cast<uint8_t>(values[b]) == want.value);
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}
#endif

}  // namespace

VELK_FUZZ_TARGET(dissector) {
    using namespace velk;
    if (size == 0)
        return 0;
    const size_t n = std::min<size_t>(data[0] % 64, size - 1);
    const std::string source(reinterpret_cast<const char*>(data + 1), n);
    Image image;
    ResetToDefaults(image);
    std::memcpy(image.data(), data + 1 + n, std::min<size_t>(size - 1 - n, kImageSize));
    NormaliseSegments(image);

    const std::string lua = BuildLuaDissector(image, source);
    FUZZ_CHECK(OnlyEscapedLiterals(lua));
#if VELK_FUZZ_LUA
    CheckWithLua(lua, source, image, FrameLayouts(image));
#endif
    return 0;
}
