// velk-frame's write, read, run, stop and loopback against velk-plc-sim.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Transfers frame files to and from a simulated PLC with the velk-frame binary, and checks exit
// status, messages and the data that made the trip. MakeFile builds a known image, saves it and
// keeps a copy in written, against which a file read back is compared. Frame talks to the
// fixture's simulator; tests that count requests start a LoggedSim and pass its path to RunCli
// themselves. Several tests rest on order: a bad file or output path has to be refused before the
// question is printed, and a disconnect is sent only while the PLC still answers.
class TransferCli : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--fast", "--slot", "4=V3.1", "--slot", "6=V2.0"});
        ASSERT_FALSE(sim->Path().empty());
    }

    // Asks for the simulator's path at each call, so a test that has replaced sim reaches the new
    // one.
    CliRun Frame(const std::string& words) {
        return RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " " + words);
    }

    // A file with two frames and some basic parameters on the RS-422 side.
    std::string MakeFile() {
        Image w;
        ResetToDefaults(w);
        w.SetU16(doc::kChannel, kChannel422);
        w.SetU8(doc::kStation, 17);
        // The gap between records 1 and 9 is deliberate: it lets the read-back show that frames
        // return packed from record 0.
        for (int n : {1, 9}) {
            FrameRecord r = FrameRecord::From(w, n);
            r.SetName("F" + std::to_string(n));
            r.SetDirection(1);
            // Fills the third segment (index 2) with a five-character ASCII constant. The segment
            // is cleared first, so nothing from the defaults is left beside the type, data and
            // size set here.
            uint8_t* s = r.data() + rec::kSegments + kSegmentSize * 2;
            std::memset(s, 0, kSegmentSize);
            s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
            std::memcpy(s + rec::kSegData, "HELLO", 5);
            s[rec::kSegSize] = 5;
            r.StoreTo(w, n);
        }
        RecordingShell shell;
        const std::string path = dir.File("line.frm");
        EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
        // Kept after the save so that the test can compare the module's answer with exactly what
        // was put into the file.
        written = w;
        return path;
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    Image written;
};

TEST_F(TransferCli, WriteThenReadIntoANewFile) {
    const std::string file = MakeFile();
    // With neither --params nor --frames, both parts are sent, as the question in the output says.
    CliRun w = Frame("write --slot 4 " + file);
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.out.find("Completed: Send both basic parameter and frame data to Link 4? yes"),
              std::string::npos)
        << w.out;
    EXPECT_NE(w.out.find("Transfer Basic Parameters: Completed."), std::string::npos) << w.out;
    EXPECT_NE(w.out.find("Transfer Frame Data: Completed."), std::string::npos) << w.out;
    // No bar redrawn in place when standard error is no terminal.
    EXPECT_EQ(w.err, "");

    const std::string copy = dir.File("copy.frm");
    // The channel has to be the one the file was written for, since the frames went to the RS-422
    // side.
    CliRun r = Frame("read --slot 4 --channel 422 " + copy);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Read: Read basic parameters and frame data in link4 into file? yes"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");

    Image got;
    int32_t portIndex = 0;
    RecordingShell shell;
    ASSERT_TRUE(ReadFrameFileInto(copy, got, portIndex, shell, nullptr));
    EXPECT_EQ(got.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(got.U8(doc::kStation), 17);
    // Records 1 and 9 of the file come back as 0 and 1: the empty records between them are not
    // kept.
    EXPECT_EQ(FrameRecord::From(got, 0).Name(), "F1");
    EXPECT_EQ(FrameRecord::From(got, 1).Name(), "F9");
    // Works on the image read back, so it has to run before the comparison. The download bytes are
    // compared instead of the raw images because the frames now sit at other record numbers.
    ComputeImageLinks(got);
    EXPECT_EQ(DownloadImageBytes(got), DownloadImageBytes(written));
}

TEST_F(TransferCli, ControlCommandsAndTheirMessages) {
    CliRun stop = Frame("stop --slot 4 --channel 232");
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_NE(stop.out.find("Stop: Do you stop the communication with rs232 port in link 4? yes"),
              std::string::npos)
        << stop.out;
    EXPECT_NE(stop.out.find("Stop Link: Stop Link End."), std::string::npos);

    CliRun run = Frame("run --slot 4 --channel 422");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Start Link: Start Link End."), std::string::npos) << run.out;

    CliRun loop = Frame("loopback --slot 4 --channel 422");
    EXPECT_EQ(loop.status, 0) << loop.err;
    EXPECT_NE(loop.out.find("Loopback: Loopback complete."), std::string::npos) << loop.out;

    // No module sits in slot 9. The failure goes to standard error, unlike the completion messages
    // above.
    CliRun empty = Frame("loopback --slot 9 --channel 232");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("Loopback: Loopback failed."), std::string::npos) << empty.err;

    // A missing --channel is a usage error with status 2, not a failed transfer with status 1.
    CliRun usage = Frame("run --slot 4");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--channel"), std::string::npos);
}

TEST_F(TransferCli, AWriteOfEverythingFailsWhenItsParametersFail) {
    // Replaces the fixture's simulator with one that damages the checksum of a block write, which
    // strikes the parameters as they go first.
    sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--fast", "--slot", "4=V3.1", "--fault", "bad-checksum:on=block-write"});
    ASSERT_FALSE(sim->Path().empty());
    CliRun r = Frame("write --slot 4 --all " + MakeFile());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("BCC is Invalid."), std::string::npos) << r.err;
    // Neither part may report its end. The full stop matters: the question's own title is
    // "Completed:" with a colon and must not match.
    EXPECT_EQ(r.out.find("Completed."), std::string::npos) << r.out;
}

// The checks the editor makes before it sends refuse a file before the
// connect: nothing reaches the module (its basic parameters read back as
// they were), not even the parameters of --all when the frames are refused.
TEST_F(TransferCli, WriteChecksTheFileBeforeAnythingIsSent) {
    // Builds a file that differs from a good one in what change does. The callback runs after the
    // defaults and the station number are set, so it can override them, but the channel word is
    // set again after it.
    auto file = [&](const std::string& name, auto change) {
        Image w;
        ResetToDefaults(w);
        w.SetU16(doc::kChannel, kChannel422);
        w.SetU8(doc::kStation, 17);
        change(w);
        // As another program may have written it: the editor's save would
        // refuse the second file.
        w.SetU16(doc::kChannel, EncodeChannelWord(kChannel422, 0));
        const std::string path = dir.File(name);
        // Writes the raw image without going through WriteFrameFileFrom. That is why the channel
        // word had to be encoded by hand above.
        EXPECT_TRUE(WriteFileReplacing(path, w.data(), kImageSize));
        return path;
    };
    // 51 is the first value past the limit of 50 that the message names.
    const std::string slow = file("slow.frm", [](Image& w) { w.SetU8(doc::kResponseWait, 51); });
    // The frame names NOPE as its immediate response, and no frame of that name is in the file.
    const std::string lost = file("lost.frm", [](Image& w) {
        FrameRecord r = FrameRecord::From(w, 1);
        r.SetName("ASK");
        r.SetDirection(1);
        r.SetImmediateResponse("NOPE");
        r.StoreTo(w, 1);
    });
    struct Case {
        std::string words, err;
    } cases[] = {
        {"write --slot 4 " + slow,
         "There exists time setting out of range.\nThat value will be initialized to 0.\n"
         "velk-frame: " +
             slow + ": Response Waiting Time 51 is above 50; nothing was sent\n"},
        {"write --slot 4 --params " + slow, "Response Waiting Time 51 is above 50"},
        {"write --slot 4 --all " + lost, download_text::kNoTarget},
        {"write --slot 4 --frames " + lost, download_text::kNoTarget},
    };
    // The question is printed on standard output, so an empty output shows that the refusal came
    // before it was asked.
    for (const Case& c : cases) {
        CliRun r = Frame(c.words);
        EXPECT_EQ(r.status, 1) << c.words;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.words << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.words << ": asked or sent";
    }
    // --params alone does not send frames, so their check does not hold it up.
    EXPECT_EQ(Frame("write --slot 4 --params " + lost).status, 0);
    const std::string back = dir.File("back.frm");
    ASSERT_EQ(Frame("read --slot 4 --channel 422 --params " + back).status, 0);
    Image got;
    int32_t portIndex = 0;
    RecordingShell shell;
    ASSERT_TRUE(ReadFrameFileInto(back, got, portIndex, shell, nullptr));
    // Both files carry station 17, but the one that went out is lost.frm, through the accepted
    // --params write.
    EXPECT_EQ(got.U8(doc::kStation), 17);
    EXPECT_NE(got.U8(doc::kResponseWait), 51) << "the refused file's time setting landed";
}

// A read into a path that cannot take the file fails before the transfer.
TEST_F(TransferCli, ReadChecksTheOutputBeforeTheTransfer) {
    std::filesystem::create_directory(dir.File("folder"));
    // One path exists but is a directory, the other lies in a directory that does not exist. The
    // whole error text is compared, so the promise that nothing was read is checked too.
    struct Case {
        std::string path, err;
    } cases[] = {
        {dir.File("folder"), ": is not a regular file; nothing was read\n"},
        {dir.File("gone/x.frm"),
         ": cannot be created: No such file or directory; nothing was read\n"},
    };
    for (const Case& c : cases) {
        CliRun r = Frame("read --slot 4 --channel 422 " + c.path);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err, "velk-frame: " + c.path + c.err);
        EXPECT_EQ(r.out, "") << "the transfer was asked for";
    }
    // The refused directory has to survive: an output that is put in place by replacing must not
    // take its place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST_F(TransferCli, OldModuleGateStopsAHighSpeedWrite) {
    // 115200 baud on the RS-232C side needs a module of version 3.
    Image w;
    ResetToDefaults(w);
    w.SetU16(doc::kChannel, kChannel232);
    // Decoding, changing the baud entry and encoding again leaves the other settings of the format
    // word as the defaults have them.
    CommFormatSelection s = DecodeCommFormat(w.U16(doc::kCommFormat));
    s.baud = BaudEntryOfCode(10);
    w.SetU16(doc::kCommFormat, EncodeCommFormat(s));
    RecordingShell shell;
    const std::string file = dir.File("fast.frm");
    ASSERT_TRUE(WriteFrameFileFrom(file, w, 0, shell, nullptr));
    // Slot 6 holds the V2.0 module, below the V3.0 that the message asks for.
    CliRun r = Frame("write --slot 6 --params " + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Version Error: Over 57600bps is supported from Velk I/F Module V3.0."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Completed."), std::string::npos);
}

// A simulator that logs every request, and how many of a kind it answered.
class LoggedSim {
  public:
    // The list is taken by value, so --verbose is added to a copy. The comma expression appends it
    // before the list reaches sim_; without that switch the log would hold no requests to count.
    LoggedSim(const TempDir& dir, std::vector<std::string> args)
        : log_(dir.File("sim.log")),
          sim_((args.push_back("--verbose"), args), VELK_PLC_SIM_PATH, log_) {}
    const std::string& Path() const { return sim_.Path(); }
    // Reads the log anew at each call, so the count is of the moment. The newline in the mark
    // limits matches to lines that end with the kind in brackets.
    int Requests(const std::string& kind) const {
        const std::string text = Slurp(log_), mark = "(" + kind + ")\n";
        int n = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
            ++n;
        return n;
    }

  private:
    // Has to stay declared before sim_: members are initialised in this order, and sim_ is built
    // with this path.
    std::string log_;
    SimProcess sim_;
};

TEST_F(TransferCli, AnImageThatCannotFitIsRefusedAtItsFirstBlock) {
    // Paced: each further block would cost line time for nothing.
    LoggedSim logged(dir, {"--slot", "4=V3.1", "--fault", "oversized-image"});
    ASSERT_FALSE(logged.Path().empty());
    const std::string file = dir.File("big.frm");
    // Calls RunCli directly because Frame would connect to the fixture's simulator, which runs
    // without the fault.
    CliRun r = RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + logged.Path() +
                               " read --slot 4 --channel 232 --frames " + file);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Received data exceed the size of the frame image."), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
    // Exactly one block read shows that the transfer was given up on the first reply instead of
    // after the whole image had come in.
    EXPECT_EQ(logged.Requests("block-read"), 1);
    EXPECT_EQ(logged.Requests("disconnect"), 1) << "the PLC answered: it is told goodbye";
}

TEST_F(TransferCli, NoDisconnectIsWaitedForAfterThePlcFellSilent) {
    const std::string file = MakeFile();
    struct Case {
        const char* fault;
        std::string words;
    } cases[] = {
        {"no-reply:on=block-write,count=always", "write --slot 4 " + file},
        {"no-reply:on=block-read,count=always", "read --slot 4 --channel 422 " + dir.File("r.frm")},
        {"no-reply:on=version", "version --slot 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new simulator for each fault, destroyed at the end of the pass.
        LoggedSim logged(dir, {"--fast", "--slot", "4=V3.1", "--fault", c.fault});
        ASSERT_FALSE(logged.Path().empty());
        CliRun r =
            RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + logged.Path() + " " + c.words);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("No Reponse"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("velk-frame: the disconnect request was not sent: the PLC did not "
                             "answer the last one\n"),
                  std::string::npos)
            << r.err;
        // The counterpart of the oversized image above: there the PLC had answered and got one
        // disconnect, here its last request went unanswered and it gets none.
        EXPECT_EQ(logged.Requests("disconnect"), 0);
    }
    // The failed read must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.frm")));
}

TEST_F(TransferCli, AReadWhoseDisconnectFailedSucceedsWithAWarning) {
    // The file holds two frames; the module none: the read replaces them.
    const std::string file = MakeFile();
    LoggedSim logged(dir, {"--fast", "--slot", "4=V3.1", "--fault", "no-reply:on=disconnect"});
    ASSERT_FALSE(logged.Path().empty());
    CliRun r = RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + logged.Path() +
                               " read --slot 4 --channel 422 " + file);
    // The frames were complete before the disconnect, so its failure lowers the result to a
    // warning and the file is still written.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Receive Frame Data: Completed."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: " + file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("did not answer the disconnect"), std::string::npos) << r.err;
    // The simulator logs the request although it does not answer it. A count of 1 shows that the
    // disconnect was sent and not repeated.
    EXPECT_EQ(logged.Requests("disconnect"), 1);

    Image got;
    int32_t portIndex = 0;
    RecordingShell shell;
    ASSERT_TRUE(ReadFrameFileInto(file, got, portIndex, shell, nullptr));
    EXPECT_EQ(got.U16(doc::kFrameCountField), 0) << "the module's frames, not the file's";
    // Record 1 held F1 in the file MakeFile wrote, so an empty name here shows that the old frame
    // is gone and was not merged with the module's.
    EXPECT_EQ(FrameRecord::From(got, 1).Name(), "");
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_FRAME_PATH
