// velk-frame monitor --match and --pcapng on velk-plc-sim, then --replay of
// the capture without the module: the same rows, the same matches, the same CSV.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Records simulated traffic with a live monitor run, then feeds the capture to runs that get no
// port, and compares what the runs print and save. Define fills the frames of an image, and
// WriteFrameFileFrom turns that image into the file which the runs take through --match. The order
// matters: the traffic file must exist before the simulator starts, and the live run must end
// before the replay opens the capture it wrote. Each test keeps its files in its own TempDir.
void Define(Image& w, int n, const char* name, uint16_t direction, HeadTailBytes header,
            const char* constant, HeadTailBytes tail) {
    FrameRecord r = FrameRecord::From(w, n);
    r.SetName(name);
    r.SetDirection(direction);
    r.SetHeader(header);
    r.SetTail(tail);
    // A null constant leaves the segments as the image holds them, so a frame such as ACK is its
    // header byte 06 alone.
    if (constant) {
        r.SetSegmentType(0, SegmentType::ConstAscii);
        // memcpy brings neither a terminator nor padding, so the data area is cleared first. The
        // constant must fit in kSegmentDataSize, as no length is checked here.
        std::memset(r.SegmentData(0), 0, kSegmentDataSize);
        std::memcpy(r.SegmentData(0), constant, std::strlen(constant));
        r.SetSegmentSize(0, static_cast<uint16_t>(std::strlen(constant)));
    }
    r.StoreTo(w, n);
}

TEST(MonitorReplay, ReplayGivesTheLiveRowsMatchesAndCsv) {
    TempDir dir;
    const std::string traffic = dir.File("traffic.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // simulator starts. The third row, 30 31 32, fits neither frame defined below.
    std::ofstream(traffic) << "0 232 tx 3 02 41 42 43 03\n"
                              "0 232 rx 4 06\n"
                              "0 232 tx 3 30 31 32\n";
    SimProcess sim({"--fast", "--traffic-file", traffic});
    ASSERT_FALSE(sim.Path().empty());

    Image w;
    ResetToDefaults(w);
    const HeadTailBytes none{EndMarker, 0, 0, 0, 0, 0, 0, 0};
    // On the line this is 02 41 42 43 03, the bytes of the first traffic row.
    Define(w, 0, "POLL", 1, {0x02, EndMarker}, "ABC", {0x03, EndMarker});
    // Slot 3 rather than 1 shows that a label carries the frame's slot number and not its rank in
    // the file.
    Define(w, 3, "ACK", 2, {0x06, EndMarker}, nullptr, none);
    RecordingShell shell;
    const std::string frm = dir.File("line.frm");
    ASSERT_TRUE(WriteFrameFileFrom(frm, w, 0, shell, nullptr));

    const std::string program = VELK_FRAME_PATH;
    const std::string capture = dir.File("line.pcapng");
    const std::string liveCsv = dir.File("live.csv"), replayCsv = dir.File("replay.csv");
    const CliRun live =
        RunCli(dir, program + " --port " + sim.Path() + " monitor --slot 0 --frames 3 --match " +
                        frm + " --csv " + liveCsv + " --pcapng " + capture);
    ASSERT_EQ(live.status, 0) << live.err;
    const CliRun replay = RunCli(
        dir, program + " monitor --replay " + capture + " --match " + frm + " --csv " + replayCsv);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, live.out);
    EXPECT_EQ(Slurp(replayCsv), Slurp(liveCsv));
    EXPECT_EQ(Slurp(liveCsv).find("Frame Monitor,Frame"), std::string::npos)
        << "five columns unless the sixth is asked for";

    // The sixth field names the frame; a row no frame fits leaves it empty.
    std::vector<std::string> sixth;
    size_t at = 0;
    while (at < replay.out.size()) {
        const size_t eol = replay.out.find('\n', at);
        const std::string line = replay.out.substr(at, eol - at);
        // On an unmatched row the last tab is the last character, so substr starts at the end of
        // the line and gives an empty string.
        sixth.push_back(line.substr(line.rfind('\t') + 1));
        at = eol + 1;
    }
    EXPECT_EQ(sixth, (std::vector<std::string>{"0 POLL", "3 ACK", ""}));

    const std::string sixCsv = dir.File("six.csv");
    const CliRun six = RunCli(dir, program + " monitor --replay " + capture + " --match " + frm +
                                       " --csv " + sixCsv + " --csv-frame");
    ASSERT_EQ(six.status, 0) << six.err;
    const std::string csv = Slurp(sixCsv);
    EXPECT_NE(csv.find("Form,Process Result,Size,Time,Frame Monitor,Frame\r\n"), std::string::npos);
    // Each byte is followed by a space, and the row ends with a comma after the frame's label,
    // which the header line does not have.
    EXPECT_NE(csv.find("02 41 42 43 03 ,0 POLL,\r\n"), std::string::npos) << csv;

    // A frame file stands in for the capture here: the run must end with status 1 and say why.
    const CliRun bad = RunCli(dir, program + " monitor --replay " + frm);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("not a pcapng file"), std::string::npos) << bad.err;
}

// A frame's name may hold a tab, Latin-1 letters and C1 controls, the ASCII
// rendering DEL: live and replayed, each stays inside its field, escaped as
// show escapes it, so a row has six fields.
TEST(MonitorReplay, ControlBytesAndTabsStayInsideTheirFields) {
    TempDir dir;
    const std::string traffic = dir.File("traffic.txt");
    std::ofstream(traffic) << "0 232 tx 3 02 41 42 43 03\n"
                              "0 232 rx 3 7F 80 41\n";
    SimProcess sim({"--fast", "--traffic-file", traffic});
    ASSERT_FALSE(sim.Path().empty());
    Image w;
    ResetToDefaults(w);
    // The name holds a tab, E9 (a Latin-1 letter) and 85 (a C1 control), three bytes that the
    // output must each treat in its own way.
    Define(w, 0, "P\tO\xE9\x85", 1, {0x02, EndMarker}, "ABC", {0x03, EndMarker});
    RecordingShell shell;
    const std::string frm = dir.File("names.frm");
    ASSERT_TRUE(WriteFrameFileFrom(frm, w, 0, shell, nullptr));

    const std::string program = VELK_FRAME_PATH;
    const std::string capture = dir.File("names.pcapng");
    const CliRun live = RunCli(dir, program + " --port " + sim.Path() +
                                        " monitor --slot 0 --frames 2 --ascii --match " + frm +
                                        " --pcapng " + capture);
    ASSERT_EQ(live.status, 0) << live.err;
    const CliRun replay =
        RunCli(dir, program + " monitor --replay " + capture + " --ascii --match " + frm);
    ASSERT_EQ(replay.status, 0) << replay.err;
    for (const CliRun* r : {&live, &replay}) {
        const std::string& out = r->out;
        const size_t eol = out.find('\n');
        ASSERT_NE(eol, std::string::npos) << out;
        const std::string first = out.substr(0, eol), second = out.substr(eol + 1);
        // Five tabs make six fields; the tab in the name would be a sixth if it came out raw.
        EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 5) << first;
        // The tab and 85 become the visible texts \x09 and \x85, while E9 is printed as its UTF-8
        // pair C3 A9.
        EXPECT_EQ(first.substr(first.rfind('\t') + 1), "0 P\\x09O\xC3\xA9\\x85");
        // Both 7F and 80 come out as the escaped DEL, and 41 as the letter A.
        EXPECT_NE(second.find("\\x7f \\x7f A "), std::string::npos) << second;
        EXPECT_EQ(out.find('\x7f'), std::string::npos) << "no raw DEL";
    }
}

}  // namespace
}  // namespace velk::test

#endif
