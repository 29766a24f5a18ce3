// velk-frame match through the real binary.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/frame_file.h"
#include "document/frame_record.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

TEST(MatchCommand, NamesTheFrameOrWhereTheNearestFailed) {
    TempDir dir;
    Image w;
    ResetToDefaults(w);
    // match compares this with --channel; the 232 run below is refused because the file says 422.
    w.SetU16(doc::kChannel, kChannel422);
    FrameRecord r = FrameRecord::From(w, 2);
    r.SetName("POLL");
    r.SetDirection(1);
    // The end marker closes the header after two bytes and the tail after one, so the frame is 05
    // 30 03 in full ('0' is 0x30).
    r.SetHeader({0x05, '0', EndMarker, 0, 0, 0, 0, 0});
    r.SetTail({0x03, EndMarker, 0, 0, 0, 0, 0, 0});
    r.StoreTo(w, 2);
    RecordingShell shell;
    const std::string file = dir.File("poll.frm");
    ASSERT_TRUE(WriteFrameFileFrom(file, w, 0, shell, nullptr));
    const std::string frame = FrameCommand(VELK_FRAME_BINARY) + " match " + file;

    CliRun hit = RunCli(dir, frame + " --channel 422 05 30 03");
    EXPECT_EQ(hit.status, 0) << hit.err;
    EXPECT_EQ(hit.out, "match: 2 POLL\n");
    // The frame is named as the frame list (and show) numbers it.
    CliRun show = RunCli(dir, std::string(VELK_FRAME_BINARY) + " show " + file);
    EXPECT_NE(show.out.find("\n2 POLL\n"), std::string::npos) << show.out;
    // Spaces between the bytes are optional: 053003 is read in pairs as the same three bytes.
    CliRun packed = RunCli(dir, frame + " --channel 422 053003");
    EXPECT_EQ(packed.out, "match: 2 POLL\n");

    CliRun miss = RunCli(dir, frame + " --channel 422 05 31 03");
    EXPECT_EQ(miss.status, 1);
    // Bytes are counted from 1 in the message: the 0x31 is the header's second.
    EXPECT_EQ(miss.out, "no frame: header byte 2 is 0x31, frame 2 expects 0x30\n");

    CliRun other = RunCli(dir, frame + " --channel 232 05 30 03");
    EXPECT_EQ(other.status, 1);
    // Also status 1, but the reason goes to standard error, unlike a plain miss.
    EXPECT_NE(other.err.find("holds the frames of channel 422"), std::string::npos) << other.err;

    // In turn: single digits, a character that is not hex, no --channel, and a channel that does
    // not exist.
    for (const char* bad :
         {" --channel 422 0 5", " --channel 422 0G", " 05 30", " --channel 9 05"}) {
        CliRun usage = RunCli(dir, frame + bad);
        EXPECT_EQ(usage.status, 2) << bad;
    }
}

}  // namespace
}  // namespace velk::test
