#include "monitor/monitor_cell_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

namespace velk {
namespace {

// Size follows from data, and the copy is unchecked, so data may hold at most the 512 bytes a
// record has room for.
MonitorRecord Record(uint16_t direction, uint16_t mode, uint32_t stamp,
                     const std::vector<uint8_t>& data) {
    MonitorRecord r;
    r.SetDirection(direction);
    r.SetMode(mode);
    r.SetTimeStamp(stamp);
    r.SetSize(static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), r.Data());
    return r;
}

TEST(MonitorCellTextTest, DirectionAndModeTexts) {
    EXPECT_STREQ(MonitorDirectionText(0), "Reception");
    EXPECT_STREQ(MonitorDirectionText(1), "Transmission");
    EXPECT_STREQ(MonitorDirectionText(2), "");
    const char* modes[] = {"Unknown",        "Sorvel Slave", "Sorvel Master", "User defined",
                           "Modebus Master", "Loader",       "Modem",         "Remote Modem"};
    for (uint16_t m = 0; m < 8; ++m)
        EXPECT_STREQ(MonitorModeText(m), modes[m]) << m;
    // 8 is the first value past the table and 0xFFFF the largest a mode can hold; both give an
    // empty text, not a null pointer.
    EXPECT_STREQ(MonitorModeText(8), "");
    EXPECT_STREQ(MonitorModeText(0xFFFF), "");
}

TEST(MonitorCellTextTest, ColumnHeaders) {
    const char* headers[] = {"Form", "Process Result", "Size", "Time", "Frame Editor"};
    for (int c = 0; c < 5; ++c)
        EXPECT_STREQ(MonitorColumnHeader(c), headers[c]) << c;
    EXPECT_STREQ(MonitorColumnHeader(5), "");
    // The column is a signed int, so the lower bound needs its own check.
    EXPECT_STREQ(MonitorColumnHeader(-1), "");
}

TEST(MonitorCellTextTest, ControlNamesCoverNulToSpace) {
    const char* names[33] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",
                             "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1",
                             "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB",
                             "ESC", "FS",  "GS",  "RS",  "US",  "SP"};
    for (int b = 0; b <= 0x20; ++b)
        EXPECT_STREQ(MonitorControlName(static_cast<uint8_t>(b)), names[b]) << b;
    // From 0x21 on there is no name, and the null result tells a caller to show the byte another
    // way.
    EXPECT_EQ(MonitorControlName(0x21), nullptr);
}

struct RenderCase {
    std::vector<uint8_t> bytes;
    std::string hex;
    std::string ascii;
};

TEST(MonitorCellTextTest, HexAndAsciiRenderings) {
    // Each byte ends with a space, the last one too. Bytes from 0x7F up share the single character
    // 0x7F in ASCII, so the ASCII text can't be turned back into bytes; the hex text can.
    const RenderCase cases[] = {
        {{0x41, 0x42, 0x0D}, "41 42 0D ", "A B CR "},
        {{0x41, 0x42, 0x0D, 0x0A}, "41 42 0D 0A ", "A B CR LF "},
        {{0x02, 0x41, 0x03}, "02 41 03 ", "STX A ETX "},
        {{0x20, 0x21, 0x7E}, "20 21 7E ", "SP ! ~ "},
        {{0x7F, 0x80, 0xFF}, "7F 80 FF ", "\x7F \x7F \x7F "},
        {{0x00, 0x1F}, "00 1F ", "NUL US "},
        {{}, "", ""},
    };
    for (const RenderCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(FormatHex(c.bytes.data(), n), c.hex);
        EXPECT_EQ(FormatAscii(c.bytes.data(), n), c.ascii) << c.hex;
    }
    // A null pointer with a positive count and a negative count with a valid pointer both give an
    // empty text.
    EXPECT_EQ(FormatHex(nullptr, 3), "");
    EXPECT_EQ(FormatAscii(nullptr, 3), "");
    const uint8_t one = 0x41;
    EXPECT_EQ(FormatHex(&one, -4), "");
}

TEST(MonitorCellTextTest, AsciiOfAnyBytesFitsFourCharactersEach) {
    std::vector<uint8_t> all(512);
    // The cast wraps at 256, so the 512 bytes run through all byte values twice.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    // The longest control names have three letters, which with the space makes four characters.
    // Hex takes exactly three for any byte.
    EXPECT_LE(FormatAscii(all.data(), 512).size(), 4u * 512);
    EXPECT_EQ(FormatHex(all.data(), 512).size(), 3u * 512);
}

TEST(MonitorCellTextTest, TimeStampModulo24Hours) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00:00:000"},          {999, "00:00:09:990"},     {360000, "01:00:00:000"},
        {8639999, "23:59:59:990"},    {8640000, "00:00:00:000"}, {8640123, "00:00:01:230"},
        {0xFFFFFFFF, "02:27:52:950"},
    };
    for (auto [stamp, text] : cases)
        EXPECT_EQ(FormatTimeStamp(stamp), text) << stamp;
}

struct CellCase {
    const char* name;
    MonitorRecord record;
    int version;
    bool hex;
    std::vector<std::string> cells;
};

TEST(MonitorCellTextTest, CellTable) {
    std::vector<uint8_t> big(600, 0x41);
    MonitorRecord oversized = Record(0, 3, 0, {});
    oversized.SetSize(600);
    std::memset(oversized.Data(), 0x41, 512);
    const CellCase cases[] = {
        {"version 3, hex",
         Record(1, 4, 0, {0x02, 0x41, 0x03}),
         3,
         true,
         {"Transmission", "Modebus Master", "3", "00:00:00:000", "02 41 03 "}},
        {"version 3, ASCII",
         Record(1, 4, 0, {0x02, 0x41, 0x03}),
         3,
         false,
         {"Transmission", "Modebus Master", "3", "00:00:00:000", "STX A ETX "}},
        {"version 2: no mode, no time",
         Record(0, 0, 0, {0x31, 0x32}),
         2,
         true,
         {"Reception", "", "2", "", "31 32 "}},
        {"unknown version counts as old",
         Record(1, 5, 999, {0x31}),
         -1,
         false,
         {"Transmission", "", "1", "", "1 "}},
        {"size 0: an empty row", Record(1, 4, 999, {}), 3, true, {"", "", "", "", ""}},
        {"direction and mode out of the tables",
         Record(7, 9, 999, {0x20}),
         3,
         false,
         {"", "", "1", "00:00:09:990", "SP "}},
        {"size above 512 renders 512 bytes",
         oversized,
         3,
         false,
         {"Reception", "User defined", "600", "00:00:00:000",
          [] {
              std::string s;
              for (int i = 0; i < 512; ++i)
                  s += "A ";
              return s;
          }()}},
    };
    for (const CellCase& c : cases) {
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(GetCellText(c.record, column, c.version, c.hex), c.cells[column])
                << c.name << ", column " << column;
        EXPECT_EQ(GetCellText(c.record, 5, c.version, c.hex), "") << c.name;
    }
    EXPECT_EQ(FormatRecordData(cases[0].record, true), "02 41 03 ");
}

}  // namespace
}  // namespace velk
