// velk-frame verify and write --verify against velk-plc-sim.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Runs velk-frame as a separate process against a simulated module in slot 4, and checks the exit
// status and the printed text of verify and write --verify. SetUp starts the simulator, MakeFile
// puts a one-frame file on disk, and Frame runs the program on the simulator's port. What a write
// leaves in the module stays in the simulator process, so the commands of a test depend on their
// order. Status 0 means agreement, 1 a difference or a failed transfer, 2 a bad command line.
class VerifyCli : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{"--fast", "--slot", "4=V3.1"});
        // An empty path means there is no simulator to talk to; a fatal failure in SetUp makes
        // gtest skip the test body.
        ASSERT_FALSE(sim->Path().empty());
    }

    CliRun Frame(const std::string& words) {
        return RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " " + words);
    }

    std::string MakeFile(const std::string& name, uint8_t station, const char* segment) {
        Image w;
        ResetToDefaults(w);
        w.SetU16(doc::kChannel, kChannel422);
        w.SetU8(doc::kStation, station);
        FrameRecord r = FrameRecord::From(w, 3);
        r.SetName("POLL");
        r.SetDirection(1);
        uint8_t* s = r.data() + rec::kSegments;
        // Cleared before the type, text and size go in, so nothing from the defaults is left
        // behind the text. For "HELLO" the size byte becomes 5.
        std::memset(s, 0, kSegmentSize);
        s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
        std::memcpy(s + rec::kSegData, segment, std::strlen(segment));
        s[rec::kSegSize] = static_cast<uint8_t>(std::strlen(segment));
        r.StoreTo(w, 3);
        RecordingShell shell;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
        return path;
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(VerifyCli, WriteVerifyThenVerifyAnotherFile) {
    const std::string file = MakeFile("a.frm", 17, "HELLO");
    const std::string before = Slurp(file);
    CliRun w = Frame("write --slot 4 --verify " + file);
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_NE(w.out.find("Transfer Frame Data: Completed."), std::string::npos) << w.out;

    CliRun same = Frame("verify --slot 4 " + file);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");
    EXPECT_EQ(Slurp(file), before) << "nothing on disk changes";

    // Differs from a.frm in two places, station 18 against 17 and the last letter of the segment.
    // So --all reports two lines, and --params the Station line alone.
    const std::string other = MakeFile("b.frm", 18, "HELLP");
    CliRun differ = Frame("verify --slot 4 --all " + other);
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.out,
              "Station: module 17, file 18\n"
              "frame 3 \"POLL\": SG1: module CONST ASCII \"HELLO\", file CONST ASCII \"HELLP\"\n");
    CliRun params = Frame("verify --slot 4 --params " + other);
    EXPECT_EQ(params.status, 1);
    EXPECT_EQ(params.out, "Station: module 17, file 18\n");

    // The read-back runs: a module that refuses it fails write --verify, not write.
    sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--fast", "--slot", "4=V3.1", "--fault", "nak:on=block-read,count=always"});
    ASSERT_FALSE(sim->Path().empty());
    CliRun plain = Frame("write --slot 4 " + file);
    EXPECT_EQ(plain.status, 0) << plain.err;
    CliRun refused = Frame("write --slot 4 --verify " + file);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Transfer Frame Data: Completed."), std::string::npos);
}

TEST_F(VerifyCli, AReadThatFailsIsStatusOne) {
    const std::string file = MakeFile("a.frm", 17, "HELLO");
    // The simulator was given slot 4 only, so slot 9 cannot be read. A difference also ends with
    // status 1; the empty output and the text on stderr tell the two apart.
    CliRun empty = Frame("verify --slot 9 " + file);
    EXPECT_EQ(empty.status, 1) << empty.out;
    EXPECT_EQ(empty.out, "");
    EXPECT_FALSE(empty.err.empty());

    CliRun usage = Frame("verify " + file);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--slot"), std::string::npos);
}

}  // namespace
}  // namespace velk::test

#endif
