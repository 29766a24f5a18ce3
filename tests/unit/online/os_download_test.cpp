/*
 * Sends OS files to the simulated module through DownloadOs and checks the blocks on the wire, the
 * outcome, the boxes and what the module keeps in flash. A download writes a six-byte header to
 * area 88 first, and the image follows in area 77 only once the header is accepted. Files that
 * cannot be sent must be turned away before the first request. The header's byte layout and the
 * tick counter for the flash write are tested on their own, without a link.
 */
#include "online/os_download.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "online_fixture.h"

namespace velk::test {
namespace {

// A repeatable pattern: byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. The CRC bytes 91
// A9 expected below belong to exactly this pattern at 1000 bytes and change with it.
std::vector<uint8_t> OsBytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7) & 0xFF);
    return b;
}

class OsDownload : public OnlineTest {
  protected:
    // The stream closes when the function returns, so the bytes are on disk before the path is
    // used. Binary mode keeps bytes equal to a newline from being expanded on Windows. A second
    // call with the same name replaces the file.
    std::string WriteOs(const std::vector<uint8_t>& bytes, const std::string& name = "os.bin") {
        const std::string path = dir.File(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    OsDownloadOutcome Download(const std::string& path) {
        return DownloadOs(link, owner, OsTargetFor(kSlot, choices.currentChannel), path);
    }
    // Block writes to an area: "z2" slot area ...
    std::vector<std::string> WritesTo(const char* area) const {
        // In "z203880000..." the slot 03 stands at characters 2 and 3 and the area 88 at 4 and 5.
        // The size test comes before the compares, because compare throws when its start lies past
        // the end of the string.
        std::vector<std::string> out;
        for (const std::string& r : Requests())
            if (r.size() > 6 && r.compare(0, 2, "z2") == 0 && r.compare(4, 2, area) == 0)
                out.push_back(r);
        return out;
    }
};

TEST(OsHeader, CrcLowByteFirstThenTheLength) {
    // Two CRC bytes and four length bytes, each low byte first: 1000 is 0x3E8 and becomes E8 03 00
    // 00.
    const std::vector<uint8_t> file = OsBytes(1000);
    const auto header = MakeOsHeader(file.data(), file.size()).Bytes();
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()),
              (std::vector<uint8_t>{0x91, 0xA9, 0xE8, 0x03, 0x00, 0x00}));
    // 0x4B37 is the published check value of the Modbus CRC-16 for these nine digits, so this pins
    // the algorithm independently of the pattern file.
    const std::string nine = "123456789";
    const auto check = MakeOsHeader(reinterpret_cast<const uint8_t*>(nine.data()), 9).Bytes();
    EXPECT_EQ(std::vector<uint8_t>(check.begin(), check.end()),
              (std::vector<uint8_t>{0x37, 0x4B, 0x09, 0x00, 0x00, 0x00}));
    // Every byte differs, so a swapped or dropped one shows, also in the upper half of the length
    // that small files leave at 0.
    const OsHeader big{0x1234, 0x01020304};
    const auto b = big.Bytes();
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
              (std::vector<uint8_t>{0x34, 0x12, 0x04, 0x03, 0x02, 0x01}));
}

TEST_F(OsDownload, ThousandBytesAreTheHeaderAndSeventeenBlocks) {
    const std::vector<uint8_t> file = OsBytes(1000);
    EXPECT_EQ(Download(WriteOs(file)), OsDownloadOutcome::Completed);

    const auto header = WritesTo("88");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0],
              "z203880000"
              "06"
              "91A9E8030000");
    // 1000 bytes are 16 blocks of 60 and one of 40. Characters 6 and 7 are "11" while more blocks
    // follow and "00" on the last one; characters 10 and 11 hold the byte count in hex. The header
    // fits in a single block and so carries "00" as well.
    const auto image = WritesTo("77");
    ASSERT_EQ(image.size(), 17u);
    for (size_t i = 0; i < image.size(); ++i) {
        const bool last = i + 1 == image.size();
        EXPECT_EQ(image[i].substr(6, 2), last ? "00" : "11") << i;
        EXPECT_EQ(image[i].substr(10, 2), last ? "28" : "3C") << i;  // 40 / 60 bytes
    }
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Completed.");
    EXPECT_EQ(shell.boxes[0].Caption(), "OS Download completed.");
    // The image's progress counts the whole file.
    ASSERT_EQ(shell.records.size(), 2u);
    EXPECT_EQ(shell.records[1]->percents.front(), "6");  // 60 of 1000
    EXPECT_EQ(shell.records[1]->percents.back(), "100");
    // The module checked the image against the header and kept it.
    ASSERT_TRUE(Module().flash.os);
    EXPECT_EQ(Module().flash.os->image, file);
}

// Slot 5 holds the older module. Its refusal of the header must end the download before any image
// block, with the link error as the only box.
TEST_F(OsDownload, AVersionTwoModuleRefusesTheHeader) {
    EXPECT_EQ(DownloadOs(link, owner, OsTargetFor(5, kChannel232), WriteOs(OsBytes(100))),
              OsDownloadOutcome::HeaderFailed);
    EXPECT_TRUE(WritesTo("77").empty());
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].Caption(), "Communication Error");
    EXPECT_FALSE(Module(5).flash.os);
}

TEST_F(OsDownload, EmptyFileSendsNothingAndSaysSo) {
    EXPECT_EQ(Download(WriteOs({})), OsDownloadOutcome::EmptyFile);
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, os_text::kEmptyFile);
    // An empty file neither succeeded nor ran, unlike a refused header, which counts as run.
    EXPECT_FALSE(OsDownloadSucceeded(OsDownloadOutcome::EmptyFile));
    EXPECT_FALSE(OsDownloadRan(OsDownloadOutcome::EmptyFile)) << "no flash write follows";
}

TEST_F(OsDownload, UnreadableFileSendsNothing) {
    EXPECT_EQ(Download(dir.File("missing.bin")), OsDownloadOutcome::FileUnreadable);
    // A missing file is reported through the outcome alone; the box below belongs to the path
    // length check.
    EXPECT_TRUE(shell.boxes.empty());
    // The name alone has 134 characters, so the path is over the limit of 128 wherever the
    // temporary folder lies.
    const std::string longName = dir.File(std::string(130, 'n') + ".bin");
    EXPECT_EQ(Download(longName), OsDownloadOutcome::FileUnreadable);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "File path length exceeds max length. (maximum 128 words)");
    EXPECT_EQ(shell.boxes[0].spec.caption, "Frame Editor");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Warning);
    EXPECT_TRUE(Requests().empty());
}

#ifndef _WIN32  // FIFOs and /dev/zero
// What is no file to send, or far more than a module's flash: said, at
// once (a FIFO is not waited on), with nothing sent.
TEST_F(OsDownload, SpecialAndHugeFilesAreRefusedWithTheirReason) {
    const std::string fifo = dir.File("pipe.bin"), huge = dir.File("huge.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    { std::ofstream touch(huge); }
    // Extends the empty file to 10 GiB, normally without using that much disk space. The LL suffix
    // is needed because 10 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate(huge.c_str(), 10LL << 30), 0);
    std::filesystem::create_directory(dir.File("folder.bin"));
    const struct {
        std::string path, says;
    } cases[] = {
        {fifo, ": is a FIFO; nothing was sent."},
        {dir.File("folder.bin"), ": is a directory; nothing was sent."},
        {"/dev/zero", ": is a device; nothing was sent."},
        {huge, ": is 10737418240 bytes; at most 16 MiB is read; nothing was sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        shell.boxes.clear();
        EXPECT_EQ(Download(c.path), OsDownloadOutcome::FileUnreadable);
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text, c.path + c.says);
        EXPECT_EQ(shell.boxes[0].Caption(), "OS Download");
    }
    EXPECT_TRUE(Requests().empty());
}
#endif

TEST_F(OsDownload, FailedOrCancelledTransfersAreNoSuccess) {
    // arrange sets up the failure just before the download runs. imageBlocks counts the "z2"
    // writes to area 77 that were sent, including one on which the transfer broke off.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        OsDownloadOutcome outcome;
        size_t imageBlocks;
    };
    const Case cases[] = {
        {"header refused",
         [&] {
             // The first block write is the header, so no image block may follow.
             plc.AddFault({sim::FaultKind::Nak, sim::RequestKind::BlockWrite, 1, 0x02});
         },
         OsDownloadOutcome::HeaderFailed, 0},
        {"image breaks off after 3 blocks",
         [&] {
             plc.AddFault({sim::FaultKind::BreakOff, sim::RequestKind::BlockWrite, 1, 3});
         },
         OsDownloadOutcome::ImageFailed, 4},
        {"image cancelled at its fifth block (sent in the cancel form)",
         [&] {
             // Pump 1 belongs to the header and pumps 2 to 5 to the first four image blocks, so
             // pump 6 cancels at the fifth. That block goes out as "z4", which WritesTo does not
             // match, hence 4.
             shell.onPump = [&](int n) {
                 if (n == 6)  // one pump for the header, then one per image block
                     shell.PressCancel();
             };
         },
         OsDownloadOutcome::ImageFailed, 4},
    };
    for (const Case& c : cases) {
        // Link, shell and PLC are shared by the cases, so each starts with its records, pump
        // count, handler and faults reset. The reset has to come before arrange, or it would wipe
        // the failure just set up.
        port->sent.clear();
        shell.boxes.clear();
        shell.pumps = 0;
        shell.onPump = nullptr;
        plc.ClearFaults();
        c.arrange();
        EXPECT_EQ(Download(WriteOs(OsBytes(1000))), c.outcome) << c.name;
        EXPECT_EQ(WritesTo("77").size(), c.imageBlocks) << c.name;
        // Only the cancelled case gets as far as six pumps. Its last request has the cancel form,
        // with slot 03 and area 77 after "z42".
        if (shell.pumps >= 6) {
            EXPECT_EQ(Requests().back().substr(0, 8), "z4203771") << c.name;
        }
        for (const auto& box : shell.boxes)
            EXPECT_NE(box.spec.text, "Completed.") << c.name;
        EXPECT_TRUE(OsDownloadRan(c.outcome));
        EXPECT_FALSE(OsDownloadSucceeded(c.outcome));
    }
}

// Tick returns true exactly once, on the seventh call. Further calls return false and the position
// stays at kFlashWriteTicks, so whatever acts on the result acts once.
TEST(FlashWriteWait, SevenTicksThenDone) {
    FlashWriteWait wait;
    for (int tick = 1; tick <= 6; ++tick) {
        EXPECT_FALSE(wait.Tick()) << tick;
        EXPECT_EQ(wait.Position(), tick);
    }
    EXPECT_TRUE(wait.Tick());
    EXPECT_TRUE(wait.Done());
    EXPECT_FALSE(wait.Tick());
    EXPECT_EQ(wait.Position(), kFlashWriteTicks);
}

}  // namespace
}  // namespace velk::test
