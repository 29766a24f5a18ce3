/*
 * Pins down how text becomes simulator options at three levels: a single fault spec, an argument
 * list, and a config file named by an argument. Each parser returns a bool and fills an output
 * object plus an error string, so the tests check the flag first and the fields afterwards.
 * Rejected input sits in tables beside the accepted forms, which makes the limits of each option
 * visible. The config file test goes through the same entry point as the command line, since the
 * file is just another argument.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/core/temp_dir.h"

namespace velk::sim {
namespace {

TEST(SimOptions, FaultSpecs) {
    struct Case {
        const char* text;
        FaultKind kind;
        RequestKind on;
        int count;
        // Holds whichever number the fault kind takes: size, code, delay, bytes or after. It is 0
        // when the spec gives none, while an omitted count means 1 and count=always is stored as
        // -1.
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
        ASSERT_TRUE(ParseFault(c.text, f, error)) << c.text << ": " << error;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.on, c.on) << c.text;
        EXPECT_EQ(f.count, c.count) << c.text;
        EXPECT_EQ(f.value, c.value) << c.text;
    }
    // Keys belong to particular kinds, so size is refused on no-reply though split accepts it.
    // Limits differ too: split needs a size of at least 1, while break-off takes after=0. 0x100 is
    // one more than a byte can hold, and count=-2 fails even though -1 is the stored form of
    // always.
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
    // Repeated --slot options add up, keyed by slot number. Exactly two entries also shows that
    // the default module in slot 0 is not added once a slot is named.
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
    ASSERT_TRUE(ParseSimOptions({}, defaults, error));
    EXPECT_EQ(defaults.faultRate, 0.0);
    EXPECT_EQ(defaults.plc.modules.at(0), "V3.1");  // one module when none is named
    EXPECT_FALSE(defaults.fast);
    EXPECT_EQ(defaults.baud, 38400);

    // Several rows sit just outside a range: 0x10000 needs a 17th bit, and 1.5 and -0.1 fall on
    // either side of 0 to 1. The lone --slot lacks its value.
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
        // The inner scope closes the stream, so the text is flushed to disk before the parser
        // opens the file.
        std::ofstream f(dir.File("plc.conf"));
        // File lines use the option names without dashes, a space before the value, and allow
        // blank lines and # comments, even after a value.
        f << "# a redundant PLC\nplc-type 0x0102\ncpu redundant\nslot 3=V3.1  # module\n"
             "fault split:size=2\n\nfast\n";
    }
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--config", dir.File("plc.conf"), "--slot", "4=V1.0"}, o, error))
        << error;
    EXPECT_EQ(o.plc.plcType, 0x0102);
    EXPECT_TRUE(o.plc.redundant);
    // Slot 3 from the file and slot 4 from the command line are merged rather than one source
    // replacing the other.
    EXPECT_EQ(o.plc.modules.size(), 2u);
    // Must stop the test on a mismatch, because the next line indexes the first fault.
    ASSERT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.faults[0].value, 2);
    EXPECT_TRUE(o.fast);
}

}  // namespace
}  // namespace velk::sim
