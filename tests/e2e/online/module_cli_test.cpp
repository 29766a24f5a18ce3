// velk-frame's os-download, flash-write, flash-info and mode against
// velk-plc-sim through its pty: exit status from what happened, and what the
// module kept, read back through the same link.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/link/cli_process.h"
#include "e2e/link/sim_process.h"
#include "link/crc16.h"
#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Runs the module commands of velk-frame as child processes against a simulated PLC and checks the
// exit status, what is printed and what the simulated module holds afterwards. The fixture starts
// a simulator with modules in slots 4 and 6, and a test that needs a fault or another switch
// position replaces it. Frame runs a command to its end, while CliProcess is used where a signal
// has to arrive in the middle of one. The module's content is read back over a new connection to
// whichever simulator is current, so a check on a faulty run has to come before the next Start.
constexpr const char* kOriginalOs = "Description: Velk I/F OS V3.1\n";

// A linear congruential generator, so the same seed gives the same bytes in each run and an
// expected CRC can be computed again from the same data. Bits 16 to 23 of the state become the
// byte: seed 7 steps to 3429651764, whose bits 16 to 23 are 0x6C, the first byte of the image.
std::vector<uint8_t> Bytes(size_t n, unsigned seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// Builds the line that flash-info --os prints for a downloaded image. Size and CRC come from the
// bytes the test sent, so an image cut short on its way gives a different line. The fixed text is
// 43 characters with the CRC and newline, which leaves ample room for the size in the 96 bytes.
std::string OsLine(const std::vector<uint8_t>& image) {
    char text[96];
    std::snprintf(text, sizeof text, "Description: OS download: %zu bytes, CRC %04X\n",
                  image.size(), Crc16Modbus(image.data(), image.size()));
    return text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ModuleCli : public ::testing::Test {
  protected:
    // The extra words follow the default slots, so the modules in slots 4 and 6 stay unless a word
    // changes them.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--fast", "--slot", "4=V3.1", "--slot", "6=V2.0"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Its log tells a test what it got.
        args.push_back("--verbose");
        // Destroys the old simulator before the new one is built. The assignment alone would
        // construct the new one first, and two simulators would share sim.log.
        sim.reset();
        sim = std::make_unique<SimProcess>(args, VELK_PLC_SIM_PATH, dir.File("sim.log"));
        // A failed ASSERT returns from Start alone. When Start was called by SetUp, GoogleTest
        // then skips the test body; a test that calls Start itself goes on to its next line.
        ASSERT_FALSE(sim->Path().empty());
    }
    void SetUp() override { Start(); }

    // The words go to a shell unquoted, so a path in them must hold no spaces or shell characters.
    CliRun Frame(const std::string& words) {
        return RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " " + words);
    }
    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // file is complete on disk before its path is handed to a command.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Returns the first line with its newline and drops the completion message after it. With no
    // newline in the output, npos + 1 wraps to 0 and the result is empty, which fails the caller's
    // comparison.
    std::string FlashInfo(const std::string& which) {
        const CliRun r = Frame("flash-info --slot 4 --" + which);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(0, r.out.find('\n') + 1);
    }

    // Members are destroyed in reverse order, so the simulator goes before the directory that
    // holds its log.
    TempDir dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(ModuleCli, OsDownloadSendsTheFileAndTheModuleKeepsIt) {
    const auto image = Bytes(1000, 7);
    const CliRun r = Frame("os-download --slot 4 --no-wait " + File("os.bin", image));
    EXPECT_EQ(r.status, 0) << r.err;
    // The word Error here is the title of the question and no sign of failure: the status is 0.
    EXPECT_EQ(r.out,
              "Error: Download selected OS file to Link 4? yes\n"
              "OS Download completed.: Completed.\n");
    EXPECT_FALSE(Has(r.err, "Write on flash memory")) << "--no-wait";
    EXPECT_EQ(FlashInfo("os"), OsLine(image));
}

// On a terminal the wait is a bar of seven ticks; a signal during it does
// not cut it short (nothing may reach the module while it writes its
// flash): it is said, and the disconnect follows the seventh tick.
TEST_F(ModuleCli, OsDownloadWaitsSevenTicksWhateverSignalComes) {
    const std::string log = dir.File("sim.log");
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--fast", "--slot", "4=V3.1", "--verbose"}, VELK_PLC_SIM_PATH,
        log);
    const auto image = Bytes(100, 3);
    // Runs beside the test instead of being waited for, so that a signal can be sent. Standard
    // error is a terminal here, since the bar is not drawn otherwise.
    CliProcess cli(VELK_FRAME_PATH,
                   {"--port", sim->Path(), "os-download", "--slot", "4", File("os.bin", image)},
                   dir.File("wait.out"), "", true);
    // The first tick shows that the transfer is over and the wait has begun. A signal sent earlier
    // would meet the transfer, which can be cancelled.
    ASSERT_TRUE(WaitUntil([&] { return Has(cli.Err(), "Write on flash memory [#"); })) << cli.Err();
    cli.Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return Has(cli.Err(), "SIGTERM: the module is writing"); }))
        << cli.Err();
    // Has to be checked while the command is still waiting: once it has ended, the same log does
    // hold the disconnect, as checked below.
    EXPECT_FALSE(Has(Slurp(log), "(disconnect)")) << "nothing is sent during the wait";
    EXPECT_EQ(cli.ExitCode(), 0) << cli.Err();
    EXPECT_TRUE(Has(cli.Err(), "Write on flash memory [#######] 7/7\r\n")) << cli.Err();
    EXPECT_TRUE(Has(Slurp(log), "(disconnect)"));
    EXPECT_EQ(cli.Out(),
              "Error: Download selected OS file to Link 4? yes\n"
              "OS Download completed.: Completed.\n");
    EXPECT_EQ(FlashInfo("os"), OsLine(image));
}

// Redirected, the module commands draw no bar: a log holds their messages only.
TEST_F(ModuleCli, NoProgressBarWhenStandardErrorIsNotATerminal) {
    // The download goes without --no-wait, so the flash wait that draws a bar on a terminal is
    // part of the run.
    std::vector<uint8_t> lib = Bytes(3000, 2);
    const std::string words[] = {
        "os-download --slot 4 " + File("os.bin", Bytes(3000, 4)),
        "flash-write --slot 4 " + File("l.lib", lib),
        "flash-info --slot 4 --library",
        "mode --slot 4",
        "mode --slot 4 --set rs232=user,rs422=user,channel=stand-alone",
    };
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        const CliRun r = Frame(w);
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing with the empty string catches any stray output, not just the bar's own text.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ModuleCli, OsDownloadRefusalsAndFailuresExitOneAndKeepTheOldOs) {
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;  // empty: the fixture's simulator
        std::string words;
        const char* errPart;
    };
    const std::string file = File("os.bin", Bytes(500, 5));
    const Case cases[] = {
        {"older module",
         {},
         "os-download --slot 6 --no-wait " + file,
         "Version Error: OS Download is available from Velk I/F Module V3.0."},
        {"missing file",
         {},
         "os-download --slot 4 --no-wait " + dir.File("none.bin"),
         "none.bin: No such file or directory"},
        {"header refused",
         {"--fault", "nak:on=block-write,code=2"},
         "os-download --slot 4 --no-wait " + file,
         "NAK occurred."},
        {"image breaks off after its third block",
         {"--fault", "break-off:on=block-write,after=3"},
         "os-download --slot 4 --no-wait " + file,
         "Communication Error: No Reponse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list keeps the simulator that SetUp or the end of the previous pass started.
        if (!c.simArgs.empty())
            Start(c.simArgs);
        const CliRun r = Frame(c.words);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, c.errPart)) << r.err;
        EXPECT_FALSE(Has(r.out, "Completed."));
        // Asks the simulator that ran the case, before the line below replaces it. The faults
        // strike block writes, so this read is not disturbed by them.
        EXPECT_EQ(FlashInfo("os"), kOriginalOs);
        Start();
    }
}

TEST_F(ModuleCli, CtrlCCancelsTheImageTransfer) {
    // Every block answered late, so the interrupt comes mid-transfer.
    const std::string log = dir.File("sim.log");
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--fast", "--slot", "4=V3.1", "--verbose", "--fault",
                                 "slow:on=block-write,delay=150,count=always"},
        VELK_PLC_SIM_PATH, log);
    const std::string file = File("os.bin", Bytes(3000, 9));
    CliProcess cli(VELK_FRAME_PATH, {"--port", sim->Path(), "os-download", "--slot", "4", file},
                   dir.File("cancel.out"), dir.File("cancel.err"));
    // Into the image: its third block.
    ASSERT_TRUE(WaitUntil([&] { return Has(Slurp(log), "request \"z2047711023C"); })) << Slurp(log);
    // Each reply is held back 150 ms, which leaves time for the signal to land before the image is
    // through.
    cli.Signal(SIGINT);
    const int status = cli.Wait();
    // The program has to catch SIGINT, send the cancel and exit by itself. Its status follows the
    // shell convention of 128 plus the signal number: 128 + 2 = 130.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the cancel";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(Has(cli.Err(), "velk-frame: interrupted by SIGINT; the transfer was cancelled"))
        << cli.Err();
    EXPECT_FALSE(Has(cli.Out(), "Completed."));
    EXPECT_FALSE(Has(cli.Err(), "the module is writing")) << "no flash-write wait after a cancel";
    EXPECT_TRUE(Has(Slurp(log), "request \"z42047711")) << "the cancel form";
    // The log has been read by now; Start gives the same file name to the next simulator.
    sim->Stop(SIGTERM);
    Start();
    EXPECT_EQ(FlashInfo("os"), kOriginalOs);
}

TEST_F(ModuleCli, FlashWriteAndFlashInfo) {
    std::vector<uint8_t> lib = Bytes(5000, 11);
    lib[17] = 0x05;
    const std::string text = "COUNTER LIBRARY V1";
    // The title starts at offset 22 and ends at a zero byte: its 18 characters put that zero at
    // offset 40. Without it the title would run on into the pseudo-random bytes behind it.
    std::copy(text.begin(), text.end(), lib.begin() + 22);
    lib[22 + text.size()] = 0;
    const std::string path = File("counter.lib", lib);

    const CliRun r = Frame("flash-write --slot 4 " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Communication Complete: Transmiting library information ended.\n");
    const CliRun info = Frame("flash-info --slot 4 --library");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "Description: " + text +
                            "\nCommunication Complete: Receiving library information ended.\n");

    // Status 1 is for a command that was understood and failed, 2 for wrong words: flash-info
    // needs exactly one of --os and --library.
    EXPECT_EQ(Frame("flash-write --slot 4 " + dir.File("gone.lib")).status, 1);
    EXPECT_EQ(Frame("flash-info --slot 4").status, 2);
    EXPECT_EQ(Frame("flash-info --slot 4 --os --library").status, 2);
    // The simulator has no module in slot 5, so the request ends without a reply. The message is
    // matched in the program's own spelling.
    const CliRun empty = Frame("flash-info --slot 5 --os");
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(Has(empty.err, "Communication Error: No Reponse")) << empty.err;
}

TEST_F(ModuleCli, FailedLibraryWriteExitsOne) {
    Start({"--fault", "nak:on=block-write,code=2"});
    const CliRun r = Frame("flash-write --slot 4 " + File("l.lib", Bytes(300, 1)));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Communication Error: Write Library failed.")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Holding no library is not an error for flash-info: FlashInfo still expects status 0, with an
    // empty title.
    EXPECT_EQ(FlashInfo("library"), "Description: \n") << "no library held";
}

TEST_F(ModuleCli, ModeWritesWhatTheVersionOffersAndReadsItBack) {
    const CliRun set = Frame(
        "mode --slot 4 --location remote --set "
        "rs232=oberix,rs422=modbus-ascii,channel=stand-alone");
    EXPECT_EQ(set.status, 0) << set.err;
    // One command writes and then reads back, so the output holds the question, the end of the
    // write, the modes as the module reports them and the end of the read.
    EXPECT_EQ(set.out,
              "Write Operation mode: Change Operation mode? yes\n"
              "Communication Complete: Transmiting operation mode ended.\n"
              "Location: Remote\n"
              "RS-232C: Oberix Mode\n"
              "RS-422: Modebus ASCII Mode\n"
              "Channel: Stand Alone\n"
              "Mode switch is No.9 on-line mode.\n"
              "Communication Complete: Receiving operation mode ended.\n");

    struct Refused {
        const char* words;
        const char* errPart;
        int status;
    };
    // Status 1 marks a known mode that this side of this module does not offer, 2 a value or
    // combination the command line does not accept. The offer depends on the version: library on
    // RS-232C is refused for slot 4 here and accepted for slot 6 below.
    const Refused refused[] = {
        {"mode --slot 4 --set rs232=library,rs422=user,channel=stand-alone",
         "Library Mode is not offered on the RS-232C side", 1},
        {"mode --slot 6 --set rs232=user,rs422=modbus-rtu,channel=stand-alone",
         "Modebus RTU Mode is not offered on the RS-422 side", 1},
        {"mode --slot 4 --set rs232=user,rs422=oberix,channel=stand-alone",
         "Oberix Mode is not offered on the RS-422 side", 1},
        {"mode --slot 4 --set rs232=fast,channel=interlock", "rs232 takes user", 2},
        {"mode --slot 4 --set rs232=user,channel=stand-alone", "needs rs422=MODE", 2},
        {"mode --slot 4 --location far", "--location takes local or remote", 2},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.words);
        const CliRun r = Frame(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(Has(r.err, c.errPart)) << r.err;
        EXPECT_FALSE(Has(r.out, "Change Operation mode?")) << "nothing was written";
    }

    // The module kept the first write; Interlock takes the RS-232C mode alone.
    const CliRun read = Frame("mode --slot 4");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "RS-232C: Oberix Mode\nRS-422: Modebus ASCII Mode\n")) << read.out;
    // No rs422 word is given or needed with interlock, whereas stand-alone without it is refused
    // above. The module then reports User Defined Mode for RS-422.
    const CliRun interlock = Frame("mode --slot 6 --set rs232=library,channel=interlock");
    EXPECT_EQ(interlock.status, 0) << interlock.err;
    EXPECT_TRUE(Has(interlock.out,
                    "RS-232C: Library Mode\nRS-422: User Defined Mode\n"
                    "Channel: Interlock\n"))
        << interlock.out;
}

TEST_F(ModuleCli, ModeSwitchOffLineFixesTheModesAndRefusesWrites) {
    // With the switch at 7 the module reports modes fixed by the switch, although no command has
    // set them.
    Start({"--mode-switch", "7"});
    const CliRun read = Frame("mode --slot 4");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out,
                    "RS-232C: Oberix Mode\nRS-422: Dedicated Mode\nChannel: Stand Alone\n"
                    "Mode switch is No.7 off-line mode.\n"))
        << read.out;
    const CliRun set = Frame("mode --slot 4 --set rs232=user,rs422=user,channel=stand-alone");
    EXPECT_EQ(set.status, 1);
    // Rules out the completion message; whether the question was asked first is left open.
    EXPECT_FALSE(Has(set.out, "Transmiting operation mode ended.")) << set.out;
}

}  // namespace
}  // namespace velk::test

#endif
