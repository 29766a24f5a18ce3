// velk-plc-sim --traffic-frames on a pty, watched by velk-frame monitor
// --match: every row is named, frames in turn, and a traffic file's
// "frame N" line queues that frame first.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/link/sim_process.h"
#include "frames/frame_matcher.h"
#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

using T = SegmentType;

// Lets the simulator generate traffic from a frame file and checks that the monitor, given the
// same file, recognises what was sent. One document serves three ends: it is written to disk for
// both programs, and FrameLabel takes the expected names from it. The output is then split into
// its first and last tab-separated fields.
TEST(TrafficFrames, MonitorMatchNamesEveryRow) {
    TempDir dir;
    const std::string frm = dir.File("poll.frm");
    const Image document = DocumentOf({
        {0,
         {.name = "POLL",
          .direction = 1,
          .header = {0x05, '0'},
          .segments = {{T::ConstAscii, "RD", 2}, {T::ArrayConvert, "SD1", 3}},
          .tail = {0x04, BccMarker},
          .bccRule = 2,
          .bccRange = "H[1]~T[1]"}},
        {2,
         {.name = "ACK_RX",
          .direction = 2,
          .header = {0x06},
          .segments = {{T::ArrayNone, "RD1", 4}},
          .tail = {0x03}}},
    });
    WriteImage(frm, document);
    const std::string traffic = dir.File("traffic.txt");
    // The number is the frame's slot in the document, so this queues ACK_RX; slot 1 is left empty.
    std::ofstream(traffic) << "0 232 frame 2\n";
    SimProcess sim(
        {"--fast", "--traffic-frames", "0:232:" + frm + ",rate=40/s", "--traffic-file", traffic});
    ASSERT_FALSE(sim.Path().empty());
    const CliRun run = RunCli(dir, Quote(VELK_FRAME_PATH) + " --port " + Quote(sim.Path()) +
                                       " monitor --slot 0 --frames 5 --match " + Quote(frm));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names, directions;
    size_t at = 0;
    while (at < run.out.size()) {
        const size_t eol = run.out.find('\n', at);
        const std::string line = run.out.substr(at, eol - at);
        names.push_back(line.substr(line.rfind('\t') + 1));
        directions.push_back(line.substr(0, line.find('\t')));
        at = eol + 1;
    }
    // The line's frame first, then the file's frames in turn.
    const std::string poll = FrameLabel(document, 0), ack = FrameLabel(document, 2);
    // Row one is the queued frame 2. The turn then starts at the lowest slot, not after the queued
    // frame, so the other four rows are 0, 2, 0, 2.
    EXPECT_EQ(names, (std::vector<std::string>{ack, poll, ack, poll, ack}));
    // Directions follow the same order: direction 2 shows as Reception and direction 1 as
    // Transmission.
    EXPECT_EQ(directions, (std::vector<std::string>{"Reception", "Transmission", "Reception",
                                                    "Transmission", "Reception"}));
}

}  // namespace
}  // namespace velk::test

#endif
