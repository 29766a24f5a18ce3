/*
 * Compares the command blocks for a module byte by byte with hand-written ones, and checks how the
 * description text is cut out of a flash info reply. In the tested blocks the sub-command sits at
 * byte 32 behind zeros, followed by its arguments. The description is limited by the reply length,
 * by the buffer and by the first zero byte.
 */
#include "online/module_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/change_mode.h"

namespace velk::test {
namespace {

// Pointers do not convert to bytes, so the braces choose the vector's iterator-range constructor
// and copy the block.
std::vector<uint8_t> Block(const ModuleCommandBlock& b) {
    return {b.Data(), b.Data() + b.Size()};
}

// 32 zero bytes, then the tail.
std::vector<uint8_t> Zeros(std::vector<uint8_t> tail) {
    std::vector<uint8_t> all(32 + tail.size(), 0);
    std::copy(tail.begin(), tail.end(), all.begin() + 32);
    return all;
}

TEST(ModuleCommandBlock, BytesOfEverySubCommand) {
    struct Case {
        const char* name;
        ModuleCommandBlock block;
        std::vector<uint8_t> bytes;
    };
    // Sizes go low byte first: 1000 is 0x03E8, giving E8 03, and 70000 is 0x11170, of which 70 11
    // remains. The default mode is not all zero, as its fourth value is 1.
    const Case cases[] = {
        {"write mode: Remote, Library, Modbus RTU, Stand Alone",
         WriteOperationModeBlock({1, 2, 4, 1}), Zeros({0xF1, 0x01, 0x02, 0x04, 0x01, 0x00})},
        {"write mode: defaults", WriteOperationModeBlock({}),
         Zeros({0xF1, 0x00, 0x00, 0x00, 0x01, 0x00})},
        {"read mode, Remote", ReadOperationModeBlock(1), Zeros({0xF2, 0x01})},
        {"library info: kind 5, 1000 bytes", ModuleCommandBlock::WriteLibraryInfo(0x05, 1000),
         Zeros({0xF3, 0x05, 0xE8, 0x03})},
        {"library info: only the low 16 bits of 70000",
         ModuleCommandBlock::WriteLibraryInfo(0x01, 70000), Zeros({0xF3, 0x01, 0x70, 0x11})},
        {"flash info: library", ModuleCommandBlock::ReadFlashInfo(FlashInfoKind::Library),
         Zeros({0xF4, 0x01})},
        {"flash info: OS", ModuleCommandBlock::ReadFlashInfo(FlashInfoKind::Os),
         Zeros({0xF4, 0x02})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Block(c.block), c.bytes) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(c.block.SubCommand()), c.bytes[32]) << c.name;
    }
}

FlashInfoBuffer BufferWith(const std::string& text, size_t at = 22, uint8_t fill = 0) {
    FlashInfoBuffer b{};
    b.fill(fill);
    // Text that would run past the buffer is cut off.
    for (size_t i = 0; i < text.size() && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(text[i]);
    return b;
}

TEST(FlashInfoDescription, BoundedByTheReplyAndTheBuffer) {
    const std::string seventeen = "Velk Lib V1.2 ABC";  // bytes 22..38
    struct Case {
        const char* name;
        FlashInfoBuffer buffer;
        int32_t length;
        std::string text;
    };
    // The text runs from byte 22 to length-2, because byte length-1 counts as the terminator
    // whatever it holds. Length 40 gives bytes 22 to 38, 17 characters, and drops the Z; length 41
    // lets it in. A length of 255 is first reduced to the 100 bytes of the buffer, leaving 77.
    const Case cases[] = {
        {"40 bytes, text in 22..38", BufferWith(seventeen + "Z"), 40, seventeen},
        {"byte length-1 is the terminator", BufferWith(seventeen + "ZZZZ"), 41, seventeen + "Z"},
        {"shorter than 23 bytes", BufferWith("TEXT"), 22, ""},
        {"length 0", BufferWith("TEXT"), 0, ""},
        {"negative length", BufferWith("TEXT"), -7, ""},
        {"23 bytes: nothing before the terminator", BufferWith("TEXT"), 23, ""},
        {"longer than the buffer, no terminator", BufferWith("", 22, 'A'), 255,
         std::string(100 - 23, 'A')},
        {"exactly the buffer, no terminator", BufferWith("", 0, 'B'), 100,
         std::string(100 - 23, 'B')},
        {"a 0 ends the text early", BufferWith(std::string("AB\0CD", 5)), 60, "AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlashInfoDescription(c.buffer, c.length), c.text) << c.name;
}

}  // namespace
}  // namespace velk::test
