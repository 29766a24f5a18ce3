// velk-frame's connect and version commands against velk-plc-sim.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// A test starts a simulator with StartSim, then Frame runs the command-line program as a client on
// the path the simulator reported. The simulator is held by pointer so that one test can end it
// and start another with different options.
class OnlineCli : public ::testing::Test {
  protected:
    void StartSim(std::vector<std::string> args) {
        args.push_back("--fast");
        sim = std::make_unique<SimProcess>(args);
        // A fatal assertion here leaves StartSim alone and not the test that called it, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_FALSE(sim->Path().empty());
    }
    CliRun Frame(const std::string& words, const std::string& env = "") {
        // env stands before the program's path, so an assignment such as VELK_COM4=<path> holds
        // for this one command and leaves the test's own environment as it was.
        return RunCli(dir, env + " " + VELK_FRAME_PATH + " " + words);
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(OnlineCli, ConnectAndVersion) {
    // The two slots hold different versions, so an answer taken from the wrong slot would show.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--slot", "3=V3.1", "--slot", "5=V2.0"}));
    const std::string port = "--port " + sim->Path();

    CliRun r = Frame(port + " connect");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Connected: PC and PLC is connected.\nDisconnected: PC and PLC is disconnected.\n");
    EXPECT_EQ(r.err, "");

    r = Frame(port + " version --slot 5");
    EXPECT_EQ(r.status, 0) << r.err;
    // The major version is the number before the dot: V2.0 gives 2, and slot 3's V3.1 gives 3
    // further down.
    EXPECT_EQ(r.out, "Slot 5: V2.0\nMajor version: 2\n");

    // The shared options after the command, or some before and some after.
    for (const std::string& words : {"version --slot 5 " + port, "version " + port + " --slot 5",
                                     "--slot 5 version " + port}) {
        r = Frame(words);
        EXPECT_EQ(r.status, 0) << words << "\n" << r.err;
        EXPECT_EQ(r.out, "Slot 5: V2.0\nMajor version: 2\n") << words;
    }

    // COM n through the environment, as the editor maps it.
    r = Frame("--port COM4 version --slot 3", "VELK_COM4=" + sim->Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Slot 3: V3.1\nMajor version: 3\n");
}

TEST_F(OnlineCli, FailuresShowTheEditorsMessages) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--slot", "3=V3.1", "--plc-type", "0x1234"}));
    const std::string port = "--port " + sim->Path();
    struct Case {
        std::string words;
        int status;
        std::string err;
    } cases[] = {
        {port + " version --slot 4", 1,
         "Communication Error: NAK occurred. Check Communication Channel and Slot Number.\n"},
        {port + " --cpu a connect", 1, "Response NAK: Error Message 0x03 occured \n"},
        {"--port /dev/velk-no-such-device connect", 1,
         "Communication Error: Failed to open port.\n"
         "velk-frame: /dev/velk-no-such-device: cannot be opened: No such file or directory\n"},
    };
    // The cases share one simulator, so a failed command must also leave it able to answer the
    // next. Standard output has to stay empty: a failed connect may not print its "Connected" line
    // first.
    for (const Case& c : cases) {
        CliRun r = Frame(c.words);
        EXPECT_EQ(r.status, c.status) << c.words;
        EXPECT_EQ(r.err, c.err) << c.words;
        EXPECT_EQ(r.out, "") << c.words;
    }
    // Leaving out the slot is a usage error and ends with 2, where the failures above end with 1.
    // The text is checked just for the option's name, so its wording may change.
    CliRun usage = Frame(port + " version");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--slot"), std::string::npos);
}

// The line after "No Reponse" says how long the PLC was waited for: a
// connect asks twice (PLC type, Connect) before it gives up. Real waits:
// 4 s a silent request, 12 s in all.
TEST_F(OnlineCli, ASilentPlcIsNamedWithTheTimeItWasWaitedFor) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--slot", "3=V3.1", "--fault", "no-reply:count=always"}));
    CliRun r = Frame("--port " + sim->Path() + " connect");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Communication Error: No Reponse\nvelk-frame: " + sim->Path() +
                         ": the PLC answered none of 2 requests in a row, 4 s each (8 s in all)\n");
    // The old simulator is ended first; the assignment in StartSim alone would start the new one
    // while the old one still ran.
    sim.reset();
    // Here the fault hits the version request alone, so there is one wait of 4 s, which with the 8
    // s above makes 12 s. A disconnect sent to the silent PLC could add another wait, hence the
    // message that it was not sent.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--slot", "3=V3.1", "--fault", "no-reply:on=version"}));
    r = Frame("--port " + sim->Path() + " version --slot 3");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Communication Error: No Reponse\nvelk-frame: " + sim->Path() +
                         ": the PLC did not answer within 4 s\n"
                         "velk-frame: the disconnect request was not sent: the PLC did not "
                         "answer the last one\n");
}

TEST_F(OnlineCli, UnsupportedPlcAndRedundantCpu) {
    // The command also asks for CPU b, which this redundant simulator has, but the one message
    // expected is about the PLC type.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--plc-type", "0xA001", "--cpu", "redundant"}));
    CliRun r = Frame("--port " + sim->Path() + " --cpu b connect");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Communication Error: Unsupported PLC.\n");
}

}  // namespace
}  // namespace velk::test

#endif
