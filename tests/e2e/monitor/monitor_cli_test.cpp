// velk-frame monitor against velk-plc-sim through a pty.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/link/cli_process.h"
#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Runs the velk-frame monitor command against a simulator and checks its rows, its error text, its
// CSV file and its exit status. A test first starts the simulator, with StartSim's fixed traffic
// or with its own, because the command line is built from the simulator's pty path. The printed
// rows are split into lines and tab-separated fields, and the expected CSV is rebuilt from those
// same rows, so the times in them need not be known beforehand. Tests that must act while the
// monitor runs start it as a separate process and wait for rows before they go on.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line: "a\nb\n" gives 2 lines and an empty text none, so the
    // row counts are exact.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps empty fields, so a column stays at its index even when those before it are blank: "a\t\tb"
// gives 3 fields. An empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        // Without a further tab the length is far too large, and substr cuts it to the rest of the
        // line.
        fields.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos)
            return fields;
        at = tab + 1;
    }
}

// File Save's bytes for rows printed by the command (cells needing no quotes).
std::string CsvOfRows(const std::vector<std::string>& rows) {
    std::string csv = "Frame Monitor\r\n\r\nForm,Process Result,Size,Time,Frame Monitor\r\n";
    for (const std::string& row : rows) {
        // The last cell gets its comma too: a row "A\tB" becomes "A,B,".
        for (const std::string& cell : Fields(row))
            csv += cell + ",";
        csv += "\r\n";
    }
    // The file ends in one zero byte. It is built by count, because appending the literal "\0"
    // would add nothing. Without rows the result is the heading lines and this byte.
    return csv + std::string(1, '\0');
}

class MonitorCli : public ::testing::Test {
  protected:
    void StartSim(std::vector<std::string> extra = {}) {
        const std::string traffic = dir.File("traffic.txt");
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the simulator starts.
        std::ofstream(traffic) << "# slot channel direction mode bytes\n"
                                  "0 232 tx 3 02 41 42 43 03\n"
                                  "0 232 rx 4 06\n"
                                  "0 232 tx 3 30 31 32\n"
                                  "0 232 end\n";
        std::vector<std::string> args = {"--fast", "--traffic-file", traffic};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args);
        // SimProcess reports a failed start in no other way: its constructor waits up to 5 s for a
        // line, and the path stays empty if none comes.
        ASSERT_FALSE(sim->Path().empty());
    }
    // The words go into the command line unquoted, so spaces separate the arguments. Needs a
    // started sim, and fixes slot 0; tests of other slots call RunCli themselves.
    CliRun Monitor(const std::string& words) {
        return RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() +
                               " monitor --slot 0 " + words);
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(MonitorCli, PrintsEachRowAndStopsAfterTheFramesAskedForWithTheirCsv) {
    StartSim();
    const std::string csv = dir.File("two.csv");
    const CliRun r = Monitor("--frames 2 --csv " + csv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    const std::regex time("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d");
    const std::vector<std::vector<std::string>> expected = {
        {"Transmission", "User defined", "5", "", "02 41 42 43 03 "},
        {"Reception", "Modebus Master", "1", "", "06 "},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> f = Fields(rows[i]);
        ASSERT_EQ(f.size(), 5u) << rows[i];
        EXPECT_TRUE(std::regex_match(f[3], time)) << f[3];
        // The time differs from run to run, so its form is checked above and the field is then
        // blanked to match the expected rows.
        f[3] = "";
        EXPECT_EQ(f, expected[i]);
    }
    EXPECT_EQ(Slurp(csv), CsvOfRows(rows));

    // The third frame is still waiting; the end mark follows it.
    const CliRun rest = Monitor("--ascii");
    EXPECT_EQ(rest.status, 0) << rest.err;
    // The simulator keeps running between the two commands, so this one gets what the first left:
    // one row of the three.
    ASSERT_EQ(Lines(rest.out).size(), 1u) << rest.out;
    EXPECT_EQ(Fields(Lines(rest.out)[0])[4], "0 1 2 ");
    EXPECT_EQ(rest.err, "Frame Editor: Monitor is ended by Communication Module.\n");
}

// A module before V3 reports at most 511 bytes a frame: the decoder drops
// longer ones, and the monitor says how many at the end.
TEST_F(MonitorCli, SaysHowManyFramesTheDecoderDropped) {
    const std::string traffic = dir.File("long.txt");
    std::string big;
    // 512 bytes is one more than such a module can report. The short frame stands between two long
    // ones, so one row and a count of 2 must come out.
    for (int i = 0; i < 512; ++i)
        big += " 41";
    std::ofstream(traffic) << "0 232 tx 3" << big << "\n0 232 tx 3 30 31 32\n0 232 tx 3" << big
                           << "\n0 232 end\n";
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--fast", "--slot", "0=V2.0", "--traffic-file", traffic});
    ASSERT_FALSE(sim->Path().empty());
    const CliRun r = Monitor("");
    EXPECT_EQ(r.status, 0) << r.err;
    // The traffic file says tx, but without a reported direction the row reads Reception. Mode and
    // time are empty fields, hence the doubled tabs.
    EXPECT_EQ(r.out, "Reception\t\t3\t\t30 31 32 \n");
    EXPECT_EQ(r.err,
              "Frame Editor: Monitor is ended by Communication Module.\n"
              "velk-frame: 2 frames were longer than this module version can report and were "
              "dropped\n");
}

TEST_F(MonitorCli, RunsToTheEndMarkInAscii) {
    StartSim();
    const std::string csv = dir.File("all.csv");
    const CliRun r = Monitor("--ascii --csv " + csv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Frame Editor: Monitor is ended by Communication Module.\n");
    const auto rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    // With --ascii control bytes appear by name: 02 41 42 43 03 becomes STX A B C ETX.
    EXPECT_EQ(Fields(rows[0])[4], "STX A B C ETX ");
    EXPECT_EQ(Fields(rows[1])[4], "ACK ");
    EXPECT_EQ(Slurp(csv), CsvOfRows(rows));
}

TEST_F(MonitorCli, AFailedPollEndsWithTheExchangesTextAndStatus1) {
    StartSim({"--fault", "bad-checksum:on=monitor"});
    const std::string csv = dir.File("none.csv");
    const CliRun r = Monitor("--csv " + csv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Communication Error: BCC is Invalid.\n");
    // The CSV is written on failure too, here with its headings and the final zero byte.
    EXPECT_EQ(Slurp(csv), CsvOfRows({})) << "the rows so far: none";

    // An empty slot is refused by the PLC: its NAK is no "nothing now".
    const CliRun empty = RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() +
                                         " monitor --slot 9 --seconds 5");
    // A NAK taken for a quiet channel would let the 5 seconds run out and end with status 0, as in
    // the next test.
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "Communication Error: NAK occurred. Check Communication Channel and Slot Number.\n");
}

TEST_F(MonitorCli, SecondsEndAQuietChannel) {
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--fast"});
    const CliRun r = Monitor("--channel 422 --seconds 0.3");
    // Running out of time is an ordinary end and prints nothing, unlike the end mark, which is
    // announced on standard error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Ctrl-C ends the monitoring as any signal does: rows saved, link closed,
// status 0 (the monitor's ordinary end).
TEST_F(MonitorCli, CtrlCEndsWithStatus0AndTheRowsSoFar) {
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--fast", "--traffic", "0:232:rate=20/s,size=4"});
    const std::string out = dir.File("live.txt"), csv = dir.File("live.csv");
    // Forked here because RunCli returns after the command has ended, while this test needs the
    // pid of a running monitor to signal.
    const pid_t pid = fork();
    if (pid == 0) {
        // A signal ignored in the test runner would stay ignored across exec, and the SIGINT below
        // would then have no effect.
        RestoreDefaultSignals();
        if (!freopen(out.c_str(), "w", stdout))
            _exit(126);
        if (!freopen("/dev/null", "w", stderr))
            _exit(126);
        execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim->Path().c_str(), "monitor", "--slot",
              "0", "--csv", csv.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves without running the test program's own cleanup in
        // the child, and 127 tells this from a failed redirection, 126.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // At 20 frames a second two rows take about 100 ms; the 10 s limit keeps a silent monitor from
    // hanging the test.
    while (Lines(Slurp(out)).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(Lines(Slurp(out)).size(), 2u) << "rows are flushed as they are stored";
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // A monitor killed by the signal itself would fail here; it has to catch SIGINT and exit on
    // its own.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Both files are read after waitpid, when nothing more is written to them.
    EXPECT_EQ(Slurp(csv), CsvOfRows(Lines(Slurp(out))));
    // It disconnected: the PLC serves the next client at once.
    const CliRun next =
        RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " connect");
    EXPECT_EQ(next.status, 0) << next.err;
}

// One program on the line: while the monitor has it through a symlink, a
// write or verify through the device's own name is refused, saying so, and
// the monitor goes on undisturbed; once it has ended the line is free.
TEST_F(MonitorCli, ASecondProgramOnTheLineByAnotherNameIsRefused) {
    const std::string link = dir.File("plc");
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--fast", "--traffic", "0:232:rate=50/s,size=4", "--link", link});
    ASSERT_FALSE(sim->Path().empty());
    const std::string file = dir.File("doc.frm");
    // Write and verify get a file that exists, so that the port is the reason for their refusal.
    ASSERT_EQ(RunCli(dir, std::string(VELK_FRAME_PATH) + " new " + file).status, 0);

    CliProcess monitor(VELK_FRAME_PATH, {"--port", link, "monitor", "--slot", "0"},
                       dir.File("mon.out"), dir.File("mon.err"));
    // Two rows show that the monitor holds the line before the others try to open it.
    ASSERT_TRUE(WaitUntil([&] { return Lines(monitor.Out()).size() >= 2; })) << monitor.Err();
    for (const std::string& words :
         {"write --slot 0 " + file, "verify --slot 0 " + file, std::string("connect")}) {
        SCOPED_TRACE(words);
        const CliRun r =
            RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " " + words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Communication Error: Failed to open port.\nvelk-frame: " + sim->Path() +
                             ": cannot be opened: the port is in use by another program\n");
        EXPECT_EQ(r.out, "");
    }
    // Counted after the refusals, so the two further rows must have come since then.
    const size_t rows = Lines(monitor.Out()).size();
    ASSERT_TRUE(WaitUntil([&] { return Lines(monitor.Out()).size() >= rows + 2; }))
        << "the monitor goes on: " << monitor.Err();
    monitor.Signal(SIGINT);
    EXPECT_EQ(monitor.ExitCode(), 0);
    EXPECT_EQ(monitor.Err(), "");
    // The same connect was refused above; that it succeeds now shows the line was given back.
    const CliRun after =
        RunCli(dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " connect");
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(MonitorCli, WrongUsageIsStatus2) {
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--fast"});
    // In order: no slot, a zero count, a negative time, an unknown channel, an option without its
    // value and a stray word. Monitor() would add a slot, so RunCli is called directly.
    for (const char* words : {"", "--slot 0 --frames 0", "--slot 0 --seconds -1",
                              "--slot 0 --channel 485", "--slot 0 --csv", "--slot 0 extra"}) {
        const CliRun r = RunCli(
            dir, std::string(VELK_FRAME_PATH) + " --port " + sim->Path() + " monitor " + words);
        // Status 2 keeps wrong usage apart from a failed exchange, which ends with 1.
        EXPECT_EQ(r.status, 2) << words << ": " << r.err;
        EXPECT_EQ(r.out, "") << words;
    }
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_FRAME_PATH
