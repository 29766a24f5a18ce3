/*
 * Checks that a library file is read into memory once and that its header and info block come from
 * that copy. LibraryBytes makes file contents of a chosen length, including ones cut off inside
 * the header, and WriteFile puts them on disk. LoadLibraryFile then returns the path, bytes and
 * header together, or nothing if the name can't be read. LibraryInfoBlock takes the kind byte and
 * the size from the loaded object, so later changes on disk have no effect.
 */
#include "online/library_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// A library file: signature, kind byte at 17, description at 22, then data.
std::vector<uint8_t> LibraryBytes(uint8_t kind, const std::string& description, size_t size,
                                  uint8_t fill = 0x5A) {
    std::vector<uint8_t> b(size, fill);
    const char signature[] = "QUINBELMORD";
    // Twelve bytes are the eleven letters and the terminating zero. The size checks here and below
    // allow files that end in the middle of the header.
    for (size_t i = 0; i < 12 && i < size; ++i)
        b[i] = static_cast<uint8_t>(signature[i]);
    if (size > 17)
        b[17] = kind;
    // The description field covers bytes 22 to 63 and is padded with zeros. A file of 26 bytes
    // keeps only its first four characters.
    for (size_t i = 0; i < 42 && 22 + i < size; ++i)
        b[22 + i] = i < description.size() ? static_cast<uint8_t>(description[i]) : 0;
    return b;
}

// Truncating removes what an earlier call wrote, and the stream closes on return, so the bytes can
// be read back right after.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(LibraryHeader, KindByteAndShownDescription) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t kind;
        std::string description;
    };
    // Without a zero in all 42 bytes, only the limit of 22 shown characters can end the text.
    std::vector<uint8_t> unterminated = LibraryBytes(3, "", 100);
    for (size_t i = 22; i < 64; ++i)
        unterminated[i] = 'x';
    const Case cases[] = {
        {"whole header", LibraryBytes(5, "Serial Lib", 200), 5, "Serial Lib"},
        {"description longer than 22", LibraryBytes(1, "Library of forty-one characters long", 200),
         1, "Library of forty-one c"},
        {"no terminator within the description", unterminated, 3, std::string(22, 'x')},
        {"file ends inside the description", LibraryBytes(7, "ABCDEFGH", 26), 7, "ABCD"},
        {"file ends at the kind byte", LibraryBytes(9, "", 18), 9, ""},
        {"shorter than 18 bytes", LibraryBytes(9, "", 17), 0, ""},
        {"empty", {}, 0, ""},
    };
    for (const Case& c : cases) {
        // The kind byte needs 18 bytes of file: with 18 it is read, with 17 it comes back as 0.
        const LibraryHeader h = ReadLibraryHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(h.kindByte, c.kind) << c.name;
        EXPECT_EQ(h.description, c.description) << c.name;
    }
}

class LibraryFileTest : public ::testing::Test {
  protected:
    // Must stay before path, since members are initialised in the order of declaration and path is
    // made from it.
    TempDir dir;
    std::string path = dir.File("serial.lib");
};

TEST_F(LibraryFileTest, LoadedOnceWhatIsSentStaysWhatWasLoaded) {
    const std::vector<uint8_t> original = LibraryBytes(0x05, "Serial Lib", 1000);
    WriteFile(path, original);
    const auto lib = LoadLibraryFile(path);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->path, path);
    EXPECT_EQ(lib->header.description, "Serial Lib");

    // The file changes (another kind, another size) and then goes away.
    WriteFile(path, LibraryBytes(0x09, "Other", 3000));
    const ModuleCommandBlock changed = LibraryInfoBlock(*lib);
    // A copy of the block made while the changed file exists, to compare with the one built after
    // its removal.
    const std::vector<uint8_t> infoAfterChange(changed.Data(), changed.Data() + changed.Size());
    std::filesystem::remove(path);

    EXPECT_EQ(lib->bytes, original);
    const ModuleCommandBlock info = LibraryInfoBlock(*lib);
    ASSERT_EQ(info.Size(), 36);
    EXPECT_EQ(info.Data()[33], 0x05);
    // The size goes in low byte first: 1000 is 0x03E8, so E8 comes before 03. The replaced file's
    // 3000 bytes would give B8 0B.
    EXPECT_EQ(info.Data()[34], 0xE8);
    EXPECT_EQ(info.Data()[35], 0x03);
    EXPECT_EQ(std::vector<uint8_t>(info.Data(), info.Data() + 36), infoAfterChange);
    EXPECT_EQ(lib->header.description, "Serial Lib");
}

TEST_F(LibraryFileTest, UnreadableNamesGiveNothing) {
    EXPECT_FALSE(LoadLibraryFile(path));                 // missing
    EXPECT_FALSE(LoadLibraryFile(dir.path().string()));  // a folder
    EXPECT_FALSE(LoadLibraryFile(""));
}

TEST_F(LibraryFileTest, LargeFileSendsAllBytesAndTheLow16BitsOfItsSize) {
    WriteFile(path, LibraryBytes(0x02, "Big", 70000));
    const auto lib = LoadLibraryFile(path);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->bytes.size(), 70000u);
    const ModuleCommandBlock info = LibraryInfoBlock(*lib);
    // The field has only two bytes: 70000 is 0x11170, so it holds 0x1170, which is 4464, while the
    // loaded bytes stay complete.
    EXPECT_EQ(info.Data()[34] | info.Data()[35] << 8, 70000 & 0xFFFF);
}

}  // namespace
}  // namespace velk::test
