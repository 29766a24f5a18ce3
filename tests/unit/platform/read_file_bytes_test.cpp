// ReadFileBytes takes a file by what it holds, never past the maximum.

#include <gtest/gtest.h>

#include <fstream>

#include "document/file_io.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

TEST(ReadFileBytes, TakesTheFileUpToTheMaximum) {
    TempDir dir;
    struct Case {
        size_t fileSize, maxBytes;
    };
    // Empty, small, one past a read chunk, cut at the maximum, exactly the maximum.
    for (const Case c : {Case{0, 100}, Case{10, 100}, Case{64 * 1024 + 1, 1 << 20},
                         Case{200000, 150000}, Case{24100, 24100}}) {
        std::vector<uint8_t> content(c.fileSize);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<uint8_t>(i * 31 + 7);
        const std::string path = dir.File("f.bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        auto bytes = ReadFileBytes(path, c.maxBytes);
        ASSERT_TRUE(bytes) << c.fileSize;
        content.resize(std::min(c.fileSize, c.maxBytes));
        EXPECT_EQ(*bytes, content) << c.fileSize << " bytes, at most " << c.maxBytes;
    }
    EXPECT_FALSE(ReadFileBytes(dir.File("missing"), 10));
    EXPECT_FALSE(ReadFileBytes(dir.path().string(), 10));  // a folder
}

}  // namespace
}  // namespace velk::test
