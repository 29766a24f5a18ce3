// velk-frame run as a program: a round trip through every offline command,
// and the error convention.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class VelkFrame : public ::testing::Test {
  protected:
    Outcome Frame(const std::vector<std::string>& args) {
        std::string cmd = FrameCommand(VELK_FRAME_BINARY);
        for (const auto& a : args)
            cmd += " " + Quote(a);
        cmd += " >" + Quote(dir.File("stdout")) + " 2>" + Quote(dir.File("stderr"));
        Outcome r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir.File("stdout"));
        r.err = Slurp(dir.File("stderr"));
        return r;
    }
    std::string File(const std::string& name) { return dir.File(name); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.File(name), std::ios::binary) << text;
    }

    TempDir dir;
};

constexpr const char* kDocument = R"({
  "format": "velk-frame",
  "version": 1,
  "portIndex": 2,
  "basic": {
    "channel": 422,
    "station": 7,
    "monitorEntry": 0,
    "lineType": 2,
    "comm": {
      "baudrate": "57600",
      "dataBits": 7,
      "parity": "Even",
      "stopBits": 2
    },
    "initCommand": "ATZ",
    "responseWait": 10,
    "delayTime": 3,
    "charWait": 4
  },
  "frames": [
    {
      "index": 0,
      "name": "POLL",
      "direction": "Send",
      "header": "[ENQ][\u00b0]",
      "segments": [
        {
          "slot": 1,
          "type": "ConstAscii",
          "text": "AB"
        },
        {
          "slot": 3,
          "type": "ArrayConvert",
          "name": "SD1",
          "size": 10
        },
        {
          "slot": 4,
          "type": "ConstHex",
          "hex": "0A1B"
        }
      ],
      "tail": "[ETX][BCC]",
      "bcc": {
        "rule": "SUM 2",
        "dataType": "Hex",
        "range": "H[1]~T[0]",
        "mask": "^7f"
      },
      "immediateResponse": "ANSWER"
    },
    {
      "index": 5,
      "name": "ANSWER",
      "direction": "Receive",
      "header": "",
      "segments": [],
      "tail": "[STX][ETX][BCC]",
      "bcc": {
        "rule": "Default",
        "dataType": "ASCII",
        "range": "H[1]~T[2]",
        "mask": "&ff"
      },
      "immediateResponse": ""
    }
  ]
}
)";

TEST_F(VelkFrame, RoundTripThroughEveryOfflineCommand) {
    Outcome r = Frame({"new", File("new.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(File("new.frm")).size(), 24100u);

    Write("in.json", kDocument);
    r = Frame({"import", File("in.json"), File("doc.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string frm = Slurp(File("doc.frm"));
    ASSERT_EQ(frm.size(), 24100u);
    // 422 with the factor of PortIndex 2.
    EXPECT_EQ(static_cast<uint8_t>(frm[0]) | static_cast<uint8_t>(frm[1]) << 8, 8440);

    // Export gives the same JSON again, and so does a second import of it.
    r = Frame({"export", File("doc.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header = "\"header\": \"[ENQ][\xC2\xB0]\"";
    EXPECT_NE(r.out.find(header), std::string::npos);
    std::string expected = kDocument;
    size_t at = expected.find("\"[ENQ][\\u00b0]\"");
    expected.replace(at, 15, "\"[ENQ][\xC2\xB0]\"");
    EXPECT_EQ(r.out, expected);
    Write("again.json", r.out);
    r = Frame({"import", File("again.json"), File("again.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(File("again.frm")), frm);

    r = Frame({"diff", File("doc.frm"), File("again.frm")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = Frame({"diff", File("new.frm"), File("doc.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("basic.station: 0 | 7\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 0 \"POLL\": defined in " + File("doc.frm") + " only\n"),
              std::string::npos)
        << r.out;

    r = Frame({"dwn", File("doc.frm"), File("doc.dwn")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dwn = Slurp(File("doc.dwn"));
    // Frame 0 with three segments, frame 5 with none.
    ASSERT_EQ(dwn.size(), 4u + 72 + 3 * 38 + 72);
    EXPECT_EQ(static_cast<uint8_t>(dwn[0]) | static_cast<uint8_t>(dwn[1]) << 8, dwn.size() - 2);
    EXPECT_EQ(dwn[2], 2);

    r = Frame({"show", File("doc.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Channel: RS422 side\nStation: 07\nType: RS 485\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Baudrate: 57600\nData Bit: 7\nParity: Even\nStop Bit: 2\n"
                         "Monitor Entry:  4x32\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0 POLL\n  Tx/Rx: Send\n  Header:[ENQ][\xC2\xB0]\n  SG1: constant\n"
                         "  SG2: null\n  SG3: array\n  SG4: constant\n  SG5: null\n  SG6: null\n"
                         "  SG7: null\n  SG8: null\n  Tailer:[ETX][BCC]\n  BCC: SUM 2\n"
                         "5 ANSWER\n"),
              std::string::npos)
        << r.out;
}

TEST_F(VelkFrame, MessagesGoToStandardErrorWithStatusOne) {
    // A refusal of the editor's checks: its caption and text, status 1, no file.
    Write("bad.json",
          R"({"format": "velk-frame", "version": 1, "frames": [{"index": 3, "name": "A",
              "segments": [{"slot": 2, "type": "ArrayNone", "name": "SD1", "size": 1}],
              "immediateResponse": "A"}]})");
    Outcome r = Frame({"import", File("bad.json"), File("bad.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Input Error:4th Frame: Array Type could not be used in immediate response.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::ifstream(File("bad.frm")).good());

    // Which file and why; not the editor's text, which promises initial values.
    r = Frame({"show", File("missing.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("missing.frm") +
                         ": cannot be opened: No such file or directory\n");

    r = Frame({"new", File(std::string(130, 'x') + ".frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File(std::string(130, 'x') + ".frm") +
                         ": the path is longer than 127 characters\n");

    // Input that is not JSON names the place.
    Write("broken.json", "{\"format\": \"velk-frame\",\n  \"version\": 1,,}");
    r = Frame({"import", File("broken.json"), File("x.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.json:2:16: a key is expected"), std::string::npos) << r.err;

    // Wrong usage: status 2.
    EXPECT_EQ(Frame({}).status, 2);
    EXPECT_EQ(Frame({"export"}).status, 2);
    EXPECT_EQ(Frame({"frobnicate", "x"}).status, 2);
    r = Frame({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("import [--force] IN.json OUT.frm"), std::string::npos);
}

// --port's COMn is what it is where the program runs: on Windows the
// system's COM port, elsewhere a device found through the environment.
TEST_F(VelkFrame, HelpSaysWhatComnIsWhereItRuns) {
    Outcome r = Frame({"--help"});
    ASSERT_EQ(r.status, 0);
    // The help is wrapped to the terminal: compared with its spaces squeezed.
    std::string help;
    for (char c : r.out) {
        const bool space = c == ' ' || c == '\n' || c == '\r';
        if (!space)
            help += c;
        else if (!help.empty() && help.back() != ' ')
            help += ' ';
    }
    // The Windows program (run by the Windows suite under wine) is the .exe.
    if (FrameCommand(VELK_FRAME_BINARY).find(".exe") != std::string::npos) {
        EXPECT_NE(help.find("COMn, the system's COM port n (COM10 and up too)"), std::string::npos)
            << r.out;
        EXPECT_EQ(help.find("VELK_COM"), std::string::npos) << r.out;
        EXPECT_EQ(help.find("/dev/tty"), std::string::npos) << r.out;
    } else {
        EXPECT_NE(help.find("COMn (VELK_COM<n> in the environment, else /dev/ttyS<n-1>)"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_NE(help.find("or USB (any case), the PLC's USB port through"), std::string::npos)
        << r.out;
}

// --port USB is the PLC's USB port on both systems, never a file named USB.
// No PLC is plugged into the machines the suites run on: the open fails,
// and the line after the editor's message says why.
TEST_F(VelkFrame, PortUsbIsTheUsbPortInAnyCase) {
    for (const char* name : {"USB", "usb", "Usb"}) {
        SCOPED_TRACE(name);
        Outcome r = Frame({"--port", name, "connect"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "Communication Error: Failed to open port.\n"
                  "velk-frame: USB: no PLC found on USB\n");
    }
    // Another name is still a device path.
    Outcome r = Frame({"--port", "USB0", "connect"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velk-frame: USB0: cannot be opened"), std::string::npos) << r.err;
}

// A frame the editor's checks refuse is named as the frame list shows it,
// with the editor's caption and text; a number no double holds is a
// refusal with its place, not an abort.
TEST_F(VelkFrame, ImportSaysWhyItRefuses) {
    Write("seg.json", R"({"format": "velk-frame", "version": 1, "frames": [
        {"index": 0, "name": "OK"},
        {"index": 7, "name": "POLL", "segments": [{"slot": 2, "type": "ConstHex", "hex": "0G"}]}]})");
    Outcome r = Frame({"import", File("seg.json"), File("seg.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("seg.json") +
                         ": frame 7 \"POLL\": Input Error:2th Segment: Invalid Constant.\n");
    EXPECT_FALSE(std::filesystem::exists(File("seg.frm")));

    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {R"({"format":"velk-frame","version":1e999})", ":1:34: a number out of range (1e999)\n"},
        {"1e400", ":1:1: a number out of range (1e400)\n"},
    };
    for (const Case& c : cases) {
        Write("num.json", c.text);
        r = Frame({"import", File("num.json"), File("num.frm")});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.err, "velk-frame: " + File("num.json") + c.where) << c.text;
        EXPECT_FALSE(std::filesystem::exists(File("num.frm")));
    }
}

// A save names the file and why it failed after the editor's message; a
// FIFO or a folder stays what it was, and dwn fails as a save, not "No Memory.".
TEST_F(VelkFrame, SaveFailuresSayWhichFileAndWhy) {
    Outcome r;
    // Windows has no FIFOs (wine shows a Unix one as an invalid parameter).
    if (!std::getenv("VELK_FRAME_COMMAND")) {
        ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
        r = Frame({"new", "--force", File("pipe")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velk-frame: " + File("pipe") + ": is not a regular file\n");
        EXPECT_TRUE(std::filesystem::is_fifo(File("pipe")));
    }

    ASSERT_EQ(Frame({"new", File("a.frm")}).status, 0);
    std::filesystem::create_directory(File("folder"));
    r = Frame({"dwn", File("a.frm"), File("folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("folder") + ": is not a regular file\n");
    r = Frame({"dwn", File("a.frm"), File("gone/a.dwn")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("gone/a.dwn") +
                         ": cannot be created: No such file or directory\n");

    // A folder of the backup's name is no leftover of a save: it is named as
    // what it is, and the file is not made.
    std::filesystem::create_directory(File("fresh.frm.velk-backup"));
    r = Frame({"new", File("fresh.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("fresh.frm") + ": " + File("fresh.frm.velk-backup") +
                         " is a folder in the way of the save's backup; nothing was written "
                         "(move it away, then save again)\n");
    EXPECT_FALSE(std::filesystem::exists(File("fresh.frm")));
}

// Options each once, where the command takes them; a file that exists is
// replaced only when asked; a file that cannot be read is named with the
// reason.
TEST_F(VelkFrame, ArgumentsAsUsersExpect) {
    ASSERT_EQ(Frame({"new", File("a.frm")}).status, 0);
    const std::string before = Slurp(File("a.frm"));
    Write("b.json", R"({"format": "velk-frame", "version": 1, "basic": {"station": 9}})");
    ASSERT_EQ(Frame({"import", File("b.json"), File("b.frm")}).status, 0);

    Outcome r = Frame({"new", File("b.frm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velk-frame: " + File("b.frm") + ": exists already; --force replaces it\n");
    EXPECT_NE(Slurp(File("b.frm")), before) << "the refused new changed the file";
    r = Frame({"new", File("b.frm"), "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(File("b.frm")), before);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of standard error
    } cases[] = {
        {{"new", "--force", "--force", File("c.frm")}, 2, "--force may be given only once"},
        {{"--port", "/dev/null", "--port", "/dev/null", "connect"},
         2,
         "--port may be given only once"},
        {{"--slot", "3", "write", "--slot", "4", File("a.frm")},
         2,
         "--slot may be given only once"},
        {{"write", "--port", "x", "--slot", "4", "--params", "--frames", File("a.frm")},
         2,
         "--params excludes --frames"},
        {{"--slot", "3", "show", File("a.frm")}, 2, "show excludes --slot"},
        {{"show", File("a.frm"), File("b.frm")}, 2, "not expected"},
        {{"frobnicate", "x"}, 2, "unknown command 'frobnicate'"},
        {{"run", "--port", "x", "--slot", "4"}, 2, "run requires --channel"},
        {{"--slot", "60", "version", "--port", "x"}, 2, "--slot"},
        {{"diff", File("a.frm"), File("missing.frm")},
         1,
         "velk-frame: " + File("missing.frm") + ": cannot be opened: No such file or directory\n"},
        {{"import", File("folder"), File("x.frm")},
         1,
         "velk-frame: " + File("folder") + ": cannot be read: is a directory\n"},
    };
    std::filesystem::create_directory(File("folder"));
    for (const Case& c : cases) {
        r = Frame(c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(File("c.frm")));
}

// The help is made from the declarations: each command's --help lists the
// shared options it needs or takes and its own, and says what it does.
TEST_F(VelkFrame, EveryCommandsHelpListsTheOptionsItTakes) {
    struct Case {
        std::string command;
        std::vector<std::string> lists;    // options and operands in its help
        std::vector<std::string> refuses;  // shared options it does not take
        std::string says;                  // a part of its description
    } cases[] = {
        {"new",
         {"--force", "OUT.frm"},
         {"--port", "--slot", "--channel", "--cpu"},
         "default values"},
        {"match", {"--channel 232|422", "FILE.frm", "HEX..."}, {"--port", "--slot"}, "which frame"},
        {"connect", {"--port DEVICE", "--cpu a|b"}, {"--slot", "--channel"}, "disconnect"},
        {"version", {"--port DEVICE", "--slot N", "--cpu a|b"}, {"--channel"}, "version text"},
        {"read",
         {"--port DEVICE", "--slot N", "--channel 232|422", "--cpu a|b", "--params", "--frames",
          "--all", "FILE.frm"},
         {},
         "into FILE.frm"},
        {"write",
         {"--port DEVICE", "--slot N", "--verify", "--params", "FILE.frm"},
         {"--channel"},
         "write its basic parameters"},
        {"verify", {"--port DEVICE", "--slot N", "--frames"}, {"--channel"}, "fields that differ"},
        {"run", {"--port DEVICE", "--slot N", "--channel 232|422"}, {}, "start the channel's"},
        {"stop", {"--port DEVICE", "--slot N", "--channel 232|422"}, {}, "stop the channel's"},
        {"loopback", {"--port DEVICE", "--slot N", "--channel 232|422"}, {}, "loopback test"},
        {"monitor",
         {"--port DEVICE", "--slot N", "--channel 232|422", "--frames K", "--seconds S", "--ascii",
          "--csv FILE", "--match FILE.frm", "--pcapng FILE", "--replay FILE.pcapng", "--csv-frame"},
         {},
         "sends and receives"},
        {"os-download",
         {"--port DEVICE", "--slot N", "--no-wait", "FILE.bin"},
         {"--channel"},
         "seven seconds"},
        {"flash-write", {"--port DEVICE", "--slot N", "FILE.lib"}, {"--channel"}, "library file"},
        {"flash-info",
         {"--port DEVICE", "--slot N", "--library|--os"},
         {"--channel"},
         "description"},
        {"mode",
         {"--port DEVICE", "--slot N", "--location local|remote", "--set"},
         {"--channel"},
         "operating modes"},
    };
    Outcome program = Frame({"--help"});
    ASSERT_EQ(program.status, 0);
    std::string runHelp, stopHelp;
    for (const Case& c : cases) {
        Outcome r = Frame({c.command, "--help"});
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: velk-frame " + c.command + " ", 0), 0u) << r.out;
        for (const std::string& o : c.lists) {
            EXPECT_NE(r.out.find(o), std::string::npos) << c.command << " --help lacks " << o;
        }
        for (const std::string& o : c.refuses)
            EXPECT_EQ(r.out.find(o + " "), std::string::npos) << c.command << " --help has " << o;
        // The description, wrapped at any space.
        std::string words;
        for (char ch : r.out)
            if (ch != '\n' && (ch != ' ' || words.empty() || words.back() != ' '))
                words += ch;
            else if (words.back() != ' ')
                words += ' ';
        EXPECT_NE(words.find(c.says), std::string::npos) << c.command << ": " << r.out;
        // The program's help lists it too, at the start of an entry.
        EXPECT_NE(program.out.find("\n  " + c.command + " "), std::string::npos) << c.command;
        if (c.command == "run")
            runHelp = r.out;
        if (c.command == "stop")
            stopHelp = r.out;
    }
    EXPECT_NE(runHelp, stopHelp);
    // Help goes to the same place however it is asked for.
    EXPECT_EQ(Frame({"help"}).out, program.out);
}

// Wrong usage says what is wrong in plain words, with status 2.
TEST_F(VelkFrame, UsageErrorsSayWhatIsWrong) {
    ASSERT_EQ(Frame({"new", File("a.frm")}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the first line of standard error
    } cases[] = {
        {{"--channel", "485", "run", "--port", "x", "--slot", "1"},
         "velk-frame: --channel takes 232 or 422, not 485"},
        {{"--slot", "abc", "version", "--port", "x"},
         "velk-frame: --slot takes a whole number from 0 to 55; abc is not a number"},
        {{"--slot", "3.0", "version", "--port", "x"},
         "velk-frame: --slot takes a whole number from 0 to 55; 3.0 is not a whole number"},
        {{"--slot", "56", "version", "--port", "x"},
         "velk-frame: --slot takes a whole number from 0 to 55; 56 is too large"},
        {{"version", "--port", "x", "--slot", "-1"},
         "velk-frame: --slot takes a whole number from 0 to 55; -1 is too small"},
        {{"--cpu", "c", "connect", "--port", "x"}, "velk-frame: --cpu takes a or b, not c"},
        {{"monitor", "--port", "x", "--slot", "1", "--seconds", "1e308"},
         "velk-frame: --seconds takes a number above 0 and at most 1000000000; 1e308 is too "
         "large"},
        {{"monitor", "--port", "x", "--slot", "1", "--seconds", "0"},
         "velk-frame: --seconds takes a number above 0 and at most 1000000000; 0 is too small"},
        {{"monitor", "--port", "x", "--slot", "1", "--seconds", "nan"},
         "velk-frame: --seconds takes a number above 0 and at most 1000000000; nan is not a "
         "number"},
        {{"monitor", "--port", "x", "--slot", "1", "--frames", "2.5"},
         "velk-frame: --frames takes a whole number from 1 to 1000000000; 2.5 is not a whole "
         "number"},
        {{"flash-info", "--port", "x", "--slot", "1"},
         "velk-frame: flash-info needs --library or --os"},
        {{"flash-info", "--port", "x", "--slot", "1", "--library", "--os"},
         "velk-frame: --library excludes --os"},
        {{"match", File("a.frm"), "--channel", "232"}, "velk-frame: HEX is required"},
        {{"connect", "--port"}, "velk-frame: --port needs a value (DEVICE)"},
        {{"monitor", "--port", "x", "--slot", "1", "--csv", ""},
         "velk-frame: --csv needs a file name"},
        {{"show", File("a.frm"), "--channel", "232"}, "velk-frame: show excludes --channel"},
        {{"monitor", "--bogus"},
         "velk-frame: monitor has no option --bogus; see velk-frame monitor --help"},
        {{"show", File("a.frm"), "--bogus=3"},
         "velk-frame: show has no option --bogus; see velk-frame show --help"},
        {{"--bogus", "show", File("a.frm")},
         "velk-frame: show has no option --bogus; see velk-frame show --help"},
        {{"--bogus"}, "velk-frame: there is no option --bogus; see velk-frame --help"},
        {{"--help=x"}, "velk-frame: --help takes no value (--help=x); see velk-frame --help"},
        {{"show", "--help=x"},
         "velk-frame: --help takes no value (--help=x); see velk-frame show --help"},
        {{"--version=2"},
         "velk-frame: --version takes no value (--version=2); see velk-frame --help"},
    };
    for (const Case& c : cases) {
        Outcome r = Frame(c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << line;
        EXPECT_EQ(r.out, "") << line;
    }
}

// - is standard input for the file a command reads and standard output for
// dwn's image; a frame file that a command saves is never a stream.
TEST_F(VelkFrame, ADashIsStandardInputOrOutput) {
    ASSERT_EQ(Frame({"new", File("a.frm")}).status, 0);
    ASSERT_EQ(Frame({"dwn", File("a.frm"), File("a.dwn")}).status, 0);
    const std::string frame = FrameCommand(VELK_FRAME_BINARY);
    const auto sh = [&](const std::string& line) {
        const int raw = std::system((line + " 2>" + Quote(File("stderr"))).c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    // export | import -: the same file again.
    ASSERT_EQ(sh(frame + " export " + Quote(File("a.frm")) + " | " + frame + " import - " +
                 Quote(File("b.frm"))),
              0)
        << Slurp(File("stderr"));
    EXPECT_EQ(Slurp(File("b.frm")), Slurp(File("a.frm")));
    // show - and export - read the frame file from standard input.
    for (const char* command : {"show", "export", "lint"}) {
        ASSERT_EQ(
            sh(frame + " " + command + " - <" + Quote(File("a.frm")) + " >" + Quote(File("piped"))),
            0)
            << command << Slurp(File("stderr"));
        EXPECT_EQ(Slurp(File("piped")), Frame({command, File("a.frm")}).out) << command;
    }
    // dwn FILE -: the image on standard output, byte for byte as the file.
    ASSERT_EQ(sh(frame + " dwn " + Quote(File("a.frm")) + " - >" + Quote(File("piped"))), 0)
        << Slurp(File("stderr"));
    EXPECT_EQ(Slurp(File("piped")), Slurp(File("a.dwn")));
    EXPECT_FALSE(std::filesystem::exists(File("-")));
    // A JSON error names standard input; a cut frame file is lint's finding.
    EXPECT_EQ(sh("echo '{' | " + frame + " import - " + Quote(File("c.frm"))), 1);
    EXPECT_EQ(Slurp(File("stderr")).rfind("velk-frame: standard input:2:1: ", 0), 0u)
        << Slurp(File("stderr"));
    EXPECT_EQ(sh("head -c 300 " + Quote(File("a.frm")) + " | " + frame + " lint - >" +
                 Quote(File("piped"))),
              1);
    EXPECT_EQ(Slurp(File("piped")),
              "the file holds 300 bytes; a frame file holds 24100: the rest reads as defaults\n");
    // Standard input is read once: diff - - is wrong usage.
    EXPECT_EQ(sh(frame + " diff - - <" + Quote(File("a.frm"))), 2);
    EXPECT_NE(Slurp(File("stderr")).find("- may stand for one file only"), std::string::npos);
    EXPECT_EQ(sh(frame + " diff - " + Quote(File("b.frm")) + " <" + Quote(File("a.frm"))), 0)
        << Slurp(File("stderr"));
    // new and import save a frame file: - is refused, and no file named - is made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new", "-"},
          std::vector<std::string>{"import", File("in.json"), "-"}}) {
        const Outcome r = Frame(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("- (standard output) is none"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// show prints a frame file's texts with their control characters escaped:
// the file must not drive the terminal.
TEST_F(VelkFrame, ShowEscapesControlCharacters) {
    Write("ctl.json", R"({"format": "velk-frame", "version": 1,
        "basic": {"initCommand": "AT\u001b[2J\u0085Z"},
        "frames": [{"index": 2, "name": "N\u0007M", "direction": "Send"},
                   {"index": 3, "name": "C:\\x41", "direction": "Send"}]})");
    Outcome r = Frame({"import", File("ctl.json"), File("ctl.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Frame({"show", File("ctl.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Init Command: AT\\x1b[2J\\x85Z"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 N\\x07M\n"), std::string::npos) << r.out;
    // A backslash of its own is doubled: "\x41" of a name is no escaped byte.
    EXPECT_NE(r.out.find("3 C:\\\\x41\n"), std::string::npos) << r.out;
    for (char c : r.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
}

// Frames 0 and 5, frame 0 with segments in slots 1 and 3 (0 and 2 in the
// record), frame 5 without: the download image laid out field by field.
TEST_F(VelkFrame, DwnGivesTheCompactImageByteForByte) {
    Write("ex.json", R"({"format": "velk-frame", "version": 1, "frames": [
        {"index": 0, "name": "POLL", "direction": "Send", "header": "[STX]",
         "tail": "[ETX][BCC]",
         "segments": [{"slot": 1, "type": "ConstAscii", "text": "AB"},
                      {"slot": 3, "type": "ArrayConvert", "name": "SD1", "size": 10}],
         "bcc": {"rule": "XOR 2", "dataType": "Hex", "range": "H[2]~T[3]", "mask": "|f"}},
        {"index": 5, "name": "ANS", "direction": "Receive", "immediateResponse": "ANS"}]})");
    Outcome r = Frame({"import", File("ex.json"), File("ex.frm")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Frame({"dwn", File("ex.frm"), File("ex.dwn")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string frm = Slurp(File("ex.frm"));
    const std::string dwn = Slurp(File("ex.dwn"));
    ASSERT_EQ(frm.size(), 24100u);
    ASSERT_EQ(dwn.size(), 224u);
    auto u16 = [](const std::string& b, size_t at) {
        return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
    };
    EXPECT_EQ(u16(dwn, 0), 222);
    EXPECT_EQ(u16(dwn, 2), 2);
    // The saved file carries the image's own length and count.
    EXPECT_EQ(dwn.substr(0, 4), frm.substr(32, 4));

    // Entry 0 at offset 4: the record's first 32 bytes, segments 0 and 2,
    // then tail, block check and immediate response.
    const size_t rec0 = 36, rec5 = 36 + 5 * 376;
    EXPECT_EQ(u16(dwn, 4 + 2), 152);  // link
    EXPECT_EQ(dwn.substr(4, 32), frm.substr(rec0, 32));
    EXPECT_EQ(u16(dwn, 4 + 28), 2);  // used segments
    EXPECT_EQ(u16(dwn, 4 + 30), 1);  // arrays
    EXPECT_EQ(dwn.substr(36, 38), frm.substr(rec0 + 32, 38));
    EXPECT_EQ(dwn.substr(74, 38), frm.substr(rec0 + 32 + 2 * 38, 38));
    EXPECT_EQ(u16(dwn, 36), 0);  // segment numbers: their slots
    EXPECT_EQ(u16(dwn, 74), 2);
    EXPECT_EQ(dwn.substr(36 + 4, 3), std::string("AB\0", 3));
    EXPECT_EQ(dwn.substr(112, 40), frm.substr(rec0 + 336, 40));
    EXPECT_EQ(dwn.substr(112, 2), "\x03\xFE");
    EXPECT_EQ(dwn.substr(120, 4), "\x05\x02\x0F\x02");  // XOR 2, '|', 15, Hex

    // Entry 1 at offset 152, the last: link 0, no segments.
    EXPECT_EQ(u16(dwn, 152 + 2), 0);
    EXPECT_EQ(dwn.substr(152, 32), frm.substr(rec5, 32));
    EXPECT_EQ(dwn.substr(184, 40), frm.substr(rec5 + 336, 40));
    EXPECT_EQ(dwn.substr(152 + 4, 4), std::string("ANS\0", 4));
}

}  // namespace
}  // namespace velk::test
