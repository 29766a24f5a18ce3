/*
 * Checks how the simulator's options are turned from text into settings, and how bad text is
 * refused. Most tests are tables: each row is parsed into a fresh options object, then either the
 * resulting fields are compared or the parse must fail. The parsers return a bool and write their
 * complaint into an error string passed by the caller, which the tests print when a good row is
 * refused. Fault specs and listen addresses are also tried directly on their own parsers, apart
 * from the whole command line. The help text is checked as well, so that its wording keeps up with
 * the options.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/listen_address.h"
#include "support/core/temp_dir.h"

namespace velk::sim {
namespace {

TEST(SimOptions, FaultSpecs) {
    // A spec is a fault name, then optionally a colon and key=value pairs split by commas. The
    // expected fields include those the text leaves out: with no on= the fault applies to any
    // request, and with no count= it is 1.
    struct Case {
        const char* text;
        FaultKind kind;
        RequestKind on;
        // count=always is held as -1, so -1 here is a marker and not a number of times.
        int count;
        // One field serves whichever key the fault has: size for split, code for nak, delay for
        // slow, bytes for garbage. "nak:code=0x4B" gives 0x4B and "slow:delay=5000" gives 5000; a
        // fault given without such a key has 0 here.
        int value;
    } good[] = {
        {"no-reply", FaultKind::NoReply, RequestKind::Any, 1, 0},
        {"no-reply:count=3", FaultKind::NoReply, RequestKind::Any, 3, 0},
        {"split:size=1", FaultKind::Split, RequestKind::Any, 1, 1},
        {"nak:code=0x4B,on=version,count=always", FaultKind::Nak, RequestKind::ModuleVersion, -1,
         0x4B},
        {"slow:delay=5000", FaultKind::Slow, RequestKind::Any, 1, 5000},
        {"garbage:bytes=7,on=plc-type", FaultKind::GarbageBefore, RequestKind::PlcType, 1, 7},
        {"overlong", FaultKind::Overlong, RequestKind::Any, 1, 0},
        {"break-off:after=0", FaultKind::BreakOff, RequestKind::Any, 1, 0},
        {"checksum-with-ack:on=connect", FaultKind::ChecksumWithAck, RequestKind::Connect, 1, 0},
    };
    for (const auto& c : good) {
        Fault f;
        std::string error;
        // An assert, not an expect: after a failed parse the fields of f would say nothing about
        // the row.
        ASSERT_TRUE(ParseFault(c.text, f, error)) << c.text << ": " << error;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.on, c.on) << c.text;
        EXPECT_EQ(f.count, c.count) << c.text;
        EXPECT_EQ(f.value, c.value) << c.text;
    }
    // Each row breaks one rule: no name, an unknown name, a size below 1, a key without its value,
    // a code one past 0xFF, a key that belongs to another fault, an unknown request, and a
    // negative count. The last is refused even though always is held as -1.
    const char* bad[] = {"",
                         "lost",
                         "split:size=0",
                         "split:size",
                         "nak:code=0x100",
                         "no-reply:size=2",
                         "slow:on=nothing",
                         "split:count=-2"};
    for (const char* text : bad) {
        Fault f;
        std::string error;
        EXPECT_FALSE(ParseFault(text, f, error)) << text;
        // A refusal has to come with a reason, since the caller has nothing else to show the user.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SimOptions, CommandLine) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(
        {"--plc-type", "0xA001", "--cpu", "redundant", "--slot", "3=V3.1", "--slot", "5=V2.0",
         "--fault", "no-reply:count=1", "--fast", "--link", "/tmp/x", "--checksum", "with-ack"},
        o, error))
        << error;
    EXPECT_EQ(o.plc.plcType, 0xA001);
    EXPECT_TRUE(o.plc.redundant);
    // Two slots named give exactly two modules: the module that slot 0 gets by default is not
    // added to them.
    EXPECT_EQ(o.plc.modules.size(), 2u);
    EXPECT_EQ(o.plc.modules.at(5), "V2.0");
    EXPECT_EQ(o.faults.size(), 1u);
    EXPECT_TRUE(o.fast);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.plc.checksumForm, ChecksumForm::IncludingAck);

    SimOptions rate;
    ASSERT_TRUE(ParseSimOptions({"--fault-rate", "0.01", "--fault-seed", "42"}, rate, error))
        << error;
    EXPECT_DOUBLE_EQ(rate.faultRate, 0.01);
    EXPECT_EQ(rate.faultSeed, 42u);

    SimOptions defaults;
    // An empty command line is valid and must leave a simulator that can be used as it is.
    ASSERT_TRUE(ParseSimOptions({}, defaults, error));
    EXPECT_EQ(defaults.faultRate, 0.0);
    EXPECT_EQ(defaults.plc.modules.at(0), "V3.1");  // one module when none is named
    EXPECT_FALSE(defaults.fast);
    EXPECT_EQ(defaults.baud, 38400);

    // Several rows sit just outside a range: slot 56 where 55 is the last, and 0x10000 where a PLC
    // type has 16 bits. The fault rate is tried both above 1 and below 0, and a config file that
    // cannot be opened fails the whole parse.
    const std::vector<std::vector<std::string>> bad = {{"--slot", "56=V3.1"},
                                                       {"--slot"},
                                                       {"--cpu", "triple"},
                                                       {"--plc-type", "0x10000"},
                                                       {"--bogus"},
                                                       {"--baud", "0"},
                                                       {"--fault-rate", "1.5"},
                                                       {"--fault-rate", "-0.1"},
                                                       {"--fault-rate", "lots"},
                                                       {"--fault-seed", "x"},
                                                       {"--config", "/nonexistent/velk.conf"}};
    for (const auto& args : bad) {
        SimOptions x;
        EXPECT_FALSE(ParseSimOptions(args, x, error)) << args[0];
    }
}

TEST(SimOptions, ConfigFile) {
    test::TempDir dir;
    {
        // The inner block closes the stream before the parse, so that the whole text is on disk
        // when the file is read.
        std::ofstream f(dir.File("plc.conf"));
        // The file uses the option names without their dashes, one to a line. The text also holds
        // a comment line, a comment after a value, an empty line and a flag with no value.
        f << "# a redundant PLC\nplc-type 0x0102\ncpu redundant\nslot 3=V3.1  # module\n"
             "fault split:size=2\n\nfast\n";
    }
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--config", dir.File("plc.conf"), "--slot", "4=V1.0"}, o, error))
        << error;
    EXPECT_EQ(o.plc.plcType, 0x0102);
    EXPECT_TRUE(o.plc.redundant);
    // Slot 3 comes from the file and slot 4 from the command line: the two sources add up instead
    // of one replacing the other.
    EXPECT_EQ(o.plc.modules.size(), 2u);
    ASSERT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.faults[0].value, 2);
    EXPECT_TRUE(o.fast);
}

// The help's words on one line: wrapped, a phrase may span lines.
std::string Flat(const std::string& text) {
    std::istringstream in(text);
    std::string flat, word;
    // Extraction skips any run of spaces and newlines, so words end up one space apart however the
    // help was wrapped or indented.
    while (in >> word)
        flat += (flat.empty() ? "" : " ") + word;
    return flat;
}

// Decimal, as velk-frame reads numbers: a leading zero is no octal and 0x no
// hex (but for the codes written in hex), in its words when refused.
TEST(SimOptions, NumbersAreDecimalAndABadOneIsNamedAsVelkFrameNamesIt) {
    struct Good {
        std::vector<std::string> args;
        // Each row states all the fields, so 9 and 0x1234 are what the mode switch and PLC type
        // hold when not given. In the last two, -1 means that the row has no such option and the
        // check is skipped.
        int slot, modeSwitch, plcType, nakCode, trafficMode;
    } good[] = {
        {{"--slot", "010"}, 10, 9, 0x1234, -1, -1},
        {{"--slot", "08", "--mode-switch", "010"}, 8, 10, 0x1234, -1, -1},
        {{"--plc-type", "0102", "--fault", "nak:code=010"}, 0, 9, 102, 10, -1},
        {{"--plc-type", "0x0102", "--fault", "nak:code=0x4B"}, 0, 9, 0x102, 0x4B, -1},
        {{"--traffic", "00:232:rate=1,mode=010"}, 0, 9, 0x1234, -1, 10},
    };
    for (const Good& c : good) {
        SimOptions o;
        std::string error;
        ASSERT_TRUE(ParseSimOptions(c.args, o, error)) << c.args[1] << ": " << error;
        // "010" must land in slot 10; read as octal it would be slot 8.
        EXPECT_EQ(o.plc.modules.count(c.slot), 1u) << c.args[1];
        EXPECT_EQ(o.plc.modeSwitch, c.modeSwitch) << c.args[1];
        EXPECT_EQ(o.plc.plcType, c.plcType) << c.args[1];
        if (c.nakCode >= 0) {
            ASSERT_EQ(o.faults.size(), 1u);
            EXPECT_EQ(o.faults[0].value, c.nakCode);
        }
        if (c.trafficMode >= 0) {
            ASSERT_EQ(o.traffic.generators.size(), 1u);
            EXPECT_EQ(o.traffic.generators[0].mode, c.trafficMode);
        }
    }
    // The error is a part that the message must contain, not the whole of it. The channel row 0xe8
    // equals 232 in hex and is still refused, because a channel is matched as written.
    const struct Bad {
        std::vector<std::string> args;
        std::string error;
    } bad[] = {
        {{"--slot", "0x3"}, "--slot takes a whole number from 0 to 55; 0x3 is not a number"},
        {{"--slot", "56=V3.1"}, "--slot takes a whole number from 0 to 55; 56 is too large"},
        {{"--slot", "-1"}, "--slot takes a whole number from 0 to 55; -1 is too small"},
        {{"--baud", "9600.5"},
         "--baud takes a whole number from 300 to 4000000; 9600.5 is not a whole number"},
        {{"--slot"}, "--slot needs a value (N[=VERSION])"},
        {{"--cpu", "triple"}, "--cpu takes standalone or redundant, not triple"},
        {{"--traffic", "0x0:0xe8:rate=1"},
         "--traffic slot takes a whole number from 0 to 55; 0x0 is not a number"},
        {{"--traffic", "0:0xe8:rate=1"}, "--traffic channel takes 232 or 422, not 0xe8"},
        {{"--traffic", "0:232:rate=1,mode=0x3"},
         "--traffic mode takes a whole number from 0 to 65535; 0x3 is not a number"},
        {{"--traffic", "0:232:rate=1,rate=2"}, "--traffic: rate is given twice"},
        {{"--fault", "split:size=1,size=2"}, "--fault: fault 'split': size is given twice"},
        {{"--fault", "no-reply:size=2"}, "fault 'no-reply' takes no key 'size' (keys: count, on)"},
        {{"--listen", "localhost:http"},
         "--listen: port takes a whole number from 0 to 65535; http is not a number"},
        {{"--listen", "h:1", "--port", "/dev/ttyS0"}, "excludes"},
    };
    for (const Bad& c : bad) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(c.args, o, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(SimOptions, TheLinesServedInsteadOfAPty) {
    SimOptions tcp, device;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--listen", "[::1]:0"}, tcp, error)) << error;
    EXPECT_EQ(tcp.listen, "[::1]:0");
    ASSERT_TRUE(ParseSimOptions({"--port", "COM7", "--baud", "9600"}, device, error)) << error;
    EXPECT_EQ(device.device, "COM7");
    EXPECT_EQ(device.baud, 9600);

    ListenAddress a;
    ASSERT_TRUE(ParseListenAddress("[::1]:5000", a, error)) << error;
    EXPECT_EQ(a.host, "::1");
    EXPECT_EQ(a.port, 5000);
    // The brackets are not part of the host, so formatting has to put them back around one with
    // colons; otherwise the port could not be told from the address.
    EXPECT_EQ(FormatListenAddress(a.host, 41234), "[::1]:41234");
    EXPECT_EQ(FormatListenAddress("127.0.0.1", 0), "127.0.0.1:0");
    // The IPv6 rows lack one or both brackets, and 65536 is one past the highest port.
    for (const char* text : {"", ":5000", "host", "[::1:5", "::1:5", "h:-1", "h:65536", "h:5x"})
        EXPECT_FALSE(ParseListenAddress(text, a, error)) << text;
}

// A module before V3 sends at most 511 data bytes a frame (the monitor drops
// 512): the simulator makes none longer for it.
TEST(SimOptions, TrafficForAModuleBeforeV3IsKeptTo511Bytes) {
    test::TempDir dir;
    const std::string longFrame = dir.File("long.txt");
    // Two characters make a byte, so this frame has 512, one more than a module before V3 sends.
    // The unnamed stream closes at the end of the statement, before the file is parsed.
    std::ofstream(longFrame) << "3 232 tx 3 " << std::string(2 * 512, 'A') << "\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: taken
    } cases[] = {
        {{"--slot", "0=V2.0", "--traffic", "0:232:rate=20/s,size=512"},
         "--traffic size 512: slot 0 holds a V2.0 module, which sends frames of at most 511"},
        {{"--slot", "0=V2.0", "--traffic", "0:232:rate=20/s,size=8..511"}, ""},
        {{"--slot", "0=V3.1", "--traffic", "0:232:rate=20/s,size=512"}, ""},
        // A traffic file's bytes go out as written: the monitor's drop is tested with it.
        {{"--slot", "3=V1.2", "--traffic-file", longFrame}, ""},
        {{"--slot", "3=V3.0", "--traffic-file", longFrame}, ""},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        const bool taken = ParseSimOptions(c.args, o, error);
        // Every row has four arguments, and the fourth, the traffic spec or file, tells the rows
        // apart.
        EXPECT_EQ(taken, c.error.empty()) << c.args[3] << ": " << error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    EXPECT_NE(Flat(SimUsage()).find("(at most 512, and 511 for a module before V3)"),
              std::string::npos);
}

TEST(SimOptions, HelpNamesEveryKeyOfTheTrafficOptions) {
    const std::string usage = Flat(SimUsage());
    for (const char* text :
         {"--traffic-frames SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random][,mode=M]",
          "--traffic SLOT:CHANNEL:rate=N/s,size=A..B[,mode=M][,end-after=K][,seed=S]", "file=PATH",
          "--port DEVICE", "--listen HOST:PORT", "split[:size=N]"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace velk::sim
