// The programs' inputs and outputs as a user or an attacker names them:
// special files, huge files, an output that is an input, a file changed by
// another program during a transfer, a disk without room.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

class FilesCli : public ::testing::Test {
  protected:
    // A command that blocks or floods memory ends after 20 s with status 124.
    CliRun Run(const std::string& program, const std::string& words) {
        return RunCli(dir, "timeout 20 " + program + " " + words);
    }
    CliRun Frame(const std::string& words) { return Run(VELK_FRAME_PATH, words); }
    CliRun Sim(const std::string& words) { return Run(VELK_PLC_SIM_PATH, words); }

    std::string FrameFile(const std::string& name, const char* frame = "POLL") {
        Image w;
        ResetToDefaults(w);
        FrameRecord r = FrameRecord::From(w, 0);
        r.SetName(frame);
        r.StoreTo(w, 0);
        RecordingShell shell;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
        return path;
    }
    std::string Capture(const std::string& name) {
        MonitorRecordStore store;
        for (uint16_t i = 0; i < 40; ++i) {
            MonitorRecord r;
            r.SetDirection(i % 2);
            r.SetMode(3);
            r.SetSize(8);
            r.SetTimeStamp(i * 10u);
            for (int b = 0; b < 8; ++b)
                r.Data()[b] = static_cast<uint8_t>(i + b);
            store.Add(r);
        }
        const std::string path = dir.File(name);
        EXPECT_TRUE(WritePcapng(path, store, {0, 232, 3}));
        return path;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    TempDir dir;
};

// Special files × the commands that read a named input: an answer at once
// (a FIFO is never waited on), status 1 or 2, saying what the name is.
TEST_F(FilesCli, SpecialFilesAreRefusedAtOnceByEveryCommand) {
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.File("folder"));
    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));
    const struct {
        std::string path, says;
    } names[] = {
        {fifo, "is a FIFO"},
        {dir.File("folder"), "is a directory"},
        {"/dev/zero", "is a device"},
        {"/dev/null", "is a device"},
        {dir.File("loop-a"), "is a loop of symbolic links"},
    };
    const struct {
        bool sim;
        std::string before, after;  // the command's words around the name
        int status;
        std::string says;  // before the name's own text; %s: the name
    } commands[] = {
        {false, "show", "", 1, "velk-frame: %s: cannot be opened: "},
        {false, "import", dir.File("out.frm"), 1, "velk-frame: %s: cannot be read: "},
        {false, "monitor --replay", "", 1, "velk-frame: %s: cannot be read: "},
        {false, "--port /dev/null os-download --slot 0", "", 1, "velk-frame: %s: "},
        {false, "--port /dev/null flash-write --slot 0", "", 1, "velk-frame: %s: cannot be read: "},
        {true, "--traffic-file", "", 2, "velk-plc-sim: cannot read traffic file %s: "},
        {true, "--config", "", 2, "velk-plc-sim: cannot read config file %s: "},
    };
    for (const auto& c : commands) {
        for (const auto& n : names) {
            SCOPED_TRACE(c.before + " " + n.path);
            const std::string words = c.before + " " + Quote(n.path) + " " + c.after;
            const CliRun r = c.sim ? Sim(words) : Frame(words);
            EXPECT_EQ(r.status, c.status) << r.err;
            std::string says = c.says;
            says.replace(says.find("%s"), 2, n.path);
            EXPECT_TRUE(Has(r.err, says + n.says)) << r.err;
            EXPECT_FALSE(Has(r.out, "yes")) << "a question was asked: " << r.out;
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(dir.File("out.frm")));
}

// A 10 GiB file without a single newline: refused by its size before a byte
// is read, by the library and OS loaders, the JSON import and the simulator.
TEST_F(FilesCli, HugeFilesAreRefusedByTheirSizeBeforeTheyAreRead) {
    const std::string huge = dir.File("huge");
    { std::ofstream touch(huge); }
    ASSERT_EQ(truncate(huge.c_str(), 10LL << 30), 0);
    const std::string size = "is 10737418240 bytes; at most 16 MiB is read";
    const struct {
        bool sim;
        std::string words;
        int status;
        std::string says;
    } cases[] = {
        {false, "--port /dev/null flash-write --slot 0 " + huge, 1,
         "velk-frame: " + huge + ": cannot be read: " + size},
        {false, "--port /dev/null os-download --slot 0 " + huge, 1,
         "velk-frame: " + huge + ": " + size},
        {false, "import " + huge + " " + dir.File("out.frm"), 1,
         "velk-frame: " + huge + ": cannot be read: " + size},
        {true, "--traffic-file " + huge, 2,
         "velk-plc-sim: cannot read traffic file " + huge + ": " + size},
        {true, "--config " + huge, 2,
         "velk-plc-sim: cannot read config file " + huge + ": " + size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const CliRun r = c.sim ? Sim(c.words) : Frame(c.words);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    }
    // One line longer than 64 KiB, the file small.
    std::ofstream(dir.File("long.txt")) << "0 232 tx 1 " << std::string(70000, '4') << "\n";
    const CliRun r = Sim("--traffic-file " + dir.File("long.txt"));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, dir.File("long.txt") + ":1: the line is longer than 65536 bytes"))
        << r.err;
}

// An output that is an input, by any name, or two outputs that are one
// file: refused before anything is written, status 1, every file as it was.
TEST_F(FilesCli, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    const std::string frm = FrameFile("d.frm"), capture = Capture("cap.pcapng");
    fs::create_hard_link(frm, dir.File("same.frm"));
    fs::create_symlink("cap.pcapng", dir.File("cap-link.pcapng"));
    std::ofstream(dir.File("doc.json")) << R"({"format": "velk-frame", "version": 1})";
    const std::string json = dir.File("doc.json"), out = dir.File("out.csv");
    const struct {
        std::string words, says;
    } cases[] = {
        {"dwn " + frm + " " + frm, frm + ": is the input as well"},
        {"dwn " + frm + " " + dir.File("same.frm"),
         dir.File("same.frm") + ": is the input " + frm + " as well"},
        {"import " + json + " " + json, json + ": is the input as well"},
        {"monitor --replay " + capture + " --csv " + capture, capture + ": is the input as well"},
        {"monitor --replay " + capture + " --csv " + dir.File("cap-link.pcapng"),
         dir.File("cap-link.pcapng") + ": is the input " + capture + " as well"},
        {"monitor --replay " + capture + " --match " + frm + " --pcapng " + frm,
         frm + ": is the input as well"},
        {"monitor --replay " + capture + " --csv " + out + " --pcapng " + out,
         out + ": is named for two outputs"},
    };
    const std::string frmBytes = Slurp(frm), captureBytes = Slurp(capture), jsonBytes = Slurp(json);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const CliRun r = Frame(c.words);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "velk-frame: " + c.says + "; nothing was written\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(frm), frmBytes);
        EXPECT_EQ(Slurp(capture), captureBytes);
        EXPECT_EQ(Slurp(json), jsonBytes);
        EXPECT_FALSE(fs::exists(out));
    }
    // Distinct files go through as before.
    const CliRun ok = Frame("monitor --replay " + capture + " --csv " + out);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::exists(out));
}

// A CSV that cannot be written: the command says the rows are lost, never
// that they are kept (nothing keeps them once it ends).
TEST_F(FilesCli, AnUnwritableCsvSaysTheRowsWereNotSaved) {
    const std::string capture = Capture("cap.pcapng");
    // 512 bytes of file size (the rows printed go elsewhere): the 40 rows do not fit.
    const CliRun r =
        RunCli(dir, "(ulimit -f 1; " + std::string(VELK_FRAME_PATH) + " monitor --replay " +
                        capture + " --csv " + dir.File("rows.csv") + " >/dev/null)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "velk-frame: " + dir.File("rows.csv") +
                  ": cannot be written: File too large; the 40 rows were not saved as CSV\n");
    EXPECT_FALSE(Has(r.err, "kept"));
    EXPECT_FALSE(fs::exists(dir.File("rows.csv")));
}

class ReadCli : public FilesCli {
  protected:
    void StartSim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--fast", "--verbose", "--slot", "4=V3.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args, VELK_PLC_SIM_PATH, SimLog());
        ASSERT_FALSE(sim->Path().empty());
    }
    std::string SimLog() { return dir.File("sim.log"); }
    // How many requests of a kind the simulator has seen.
    size_t Requests(const std::string& kind) {
        const std::string log = Slurp(SimLog()), mark = "(" + kind + ")";
        size_t n = 0;
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++n;
        return n;
    }
    std::unique_ptr<SimProcess> sim;
};

// Another program saves the file while read transfers into it: refused with
// status 1 and the other program's frame kept; --force replaces it.
TEST_F(ReadCli, AFileChangedDuringTheTransferIsReplacedOnlyWithForce) {
    // Every block answered late: the file changes while the module's reply is on its way.
    StartSim({"--fault", "slow:on=block-read,delay=700,count=always"});
    const std::string file = FrameFile("r.frm", "MINE");
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        const size_t before = Requests("block-read");
        const std::string out = dir.File("read.out"), err = dir.File("read.err");
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim->Path().c_str(), "read", "--slot",
                  "4", "--channel", "232", "--frames", file.c_str(), force ? "--force" : nullptr,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The transfer has begun once the simulator sees its first block read.
        for (int i = 0; i < 400 && Requests("block-read") == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(Requests("block-read"), before) << Slurp(err);
        const std::string theirs = FrameFile("theirs.frm", "THEIRS");
        fs::rename(theirs, file);
        const std::string saved = Slurp(file);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (!force) {
            EXPECT_EQ(WEXITSTATUS(status), 1) << Slurp(err);
            EXPECT_EQ(Slurp(err), "velk-frame: " + file +
                                      ": has changed on disk since it was read; nothing was "
                                      "written (--force writes it anyway)\n");
            EXPECT_EQ(Slurp(file), saved);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(err);
            Image got;
            int32_t portIndex = 0;
            RecordingShell shell;
            ASSERT_TRUE(ReadFrameFileInto(file, got, portIndex, shell, nullptr));
            EXPECT_EQ(FrameRecord::From(got, 0).Name(), "");  // the module's frames
        }
    }
}

// On a disk without room for the file, read says so before the transfer and
// reads nothing. A small tmpfs in a mount namespace of the child's own.
TEST_F(ReadCli, ADiskWithoutRoomIsFoundBeforeTheTransfer) {
    StartSim();
    const std::string small = dir.File("small"), out = dir.File("read.out"),
                      err = dir.File("read.err");
    fs::create_directory(small);
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        std::ofstream(small + "/filler") << std::string(48 * 1024, 'f');
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        const std::string target = small + "/r.frm";
        execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim->Path().c_str(), "read", "--slot",
              "4", "--channel", "232", target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Has(Slurp(err), small + "/r.frm: not enough room on its disk: ")) << Slurp(err);
    EXPECT_TRUE(Has(Slurp(err), " bytes free, 24100 needed; nothing was read\n")) << Slurp(err);
    EXPECT_EQ(Slurp(out), "");
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_FRAME_PATH
