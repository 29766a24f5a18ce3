// Every online command of velk-frame against every fault kind of the
// simulator: a failure never exits 0, and a command that exits 0 did what it
// says (a write landed, a read holds what the module holds).

#ifdef VELK_FRAME_PATH

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

// Runs a table of command lines against simulators that each carry one fault, and reduces every
// outcome to a text that is empty when nothing is wrong. The parameterised test joins its fault to
// each entry of kCommands, starts one simulator per entry, and then gives each case a thread that
// calls Judge. Judge runs the program through Spawn and, after a read or write that reports
// success, runs it again to check the claim. A thread works on its own Case, with its own
// directory and simulator, and the results are read only after the joins.
extern char** environ;

namespace velk::test {
namespace {

// velk-frame with its output in files; posix_spawn, as the cases run in threads.
CliRun Spawn(const TempDir& dir, const std::string& tag, std::vector<std::string> words) {
    const std::string out = dir.File(tag + ".out"), err = dir.File(tag + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go straight to the files. O_TRUNC empties a file left by an
    // earlier run with the same tag.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    words.insert(words.begin(), VELK_FRAME_PATH);
    // argv points into the strings of words, so the program path has to be inserted before the
    // pointers are taken: an insertion moves the strings.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    CliRun r;
    pid_t pid = 0;
    if (posix_spawn(&pid, VELK_FRAME_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        // A child killed by a signal gives -1, which Judge reports as a bad status because it is
        // neither 0 nor 1.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// Splits at spaces and drops empty pieces, so "a  b" gives "a" and "b". There is no quoting: a
// path put into the line must hold no space.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        if (end > at)
            out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

struct Command {
    // Judge picks its checks by this name, by the prefixes "read" and "write" or by the whole
    // word, so renaming an entry can switch its check off.
    std::string name;
    std::string words;    // after --port DEVICE; FILE and OUT stand for the files
    std::string request;  // the kind of request the fault strikes
};

// The words of a read entry must end with OUT, since Judge swaps the last word for another path
// when it reads a second time.
const Command kCommands[] = {
    {"connect", "connect", "connect"},
    {"version", "version --slot 2", "version"},
    {"write-params", "write --slot 2 --params FILE", "block-write"},
    {"write-frames", "write --slot 2 --frames FILE", "block-write"},
    {"write-all", "write --slot 2 --all FILE", "block-write"},
    {"read-params", "read --slot 2 --channel 232 --params OUT", "block-read"},
    {"read-frames", "read --slot 2 --channel 232 --frames OUT", "block-read"},
    {"read-all", "read --slot 2 --channel 232 --all OUT", "block-read"},
    {"run", "run --slot 2 --channel 232", "start"},
    {"stop", "stop --slot 2 --channel 232", "stop"},
    {"loopback", "loopback --slot 2 --channel 232", "loopback"},
};

// The search goes on behind the inserted text, so a replacement that contains the searched word is
// not expanded again. The searched word must not be empty, as an empty one is found at every
// position.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A file unlike the module's defaults: station 17 and two frames.
std::string MakeFile(const TempDir& dir) {
    Image w;
    ResetToDefaults(w);
    w.SetU8(doc::kStation, 17);
    for (int n : {1, 9}) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName("F" + std::to_string(n));
        r.SetDirection(1);
        uint8_t* s = r.data() + rec::kSegments;
        std::memset(s, 0, kSegmentSize);
        s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
        std::memcpy(s + rec::kSegData, "HELLO", 5);
        s[rec::kSegSize] = 5;
        r.StoreTo(w, n);
    }
    RecordingShell shell;
    const std::string path = dir.File("file.frm");
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
    return path;
}

// What one command came to, and what is wrong with it (empty: nothing).
std::string Judge(const Command& c, const std::string& port, const TempDir& dir,
                  const std::string& file) {
    const std::string out = dir.File("out.frm");
    std::vector<std::string> words = {"--port", port};
    for (const std::string& w : Words(Replace(Replace(c.words, "FILE", file), "OUT", out)))
        words.push_back(w);
    const CliRun r = Spawn(dir, "cmd", words);
    const std::string seen =
        " (status " + std::to_string(r.status) + ", out: " + r.out + ", err: " + r.err + ")";
    if (r.status != 0) {
        if (r.status != 1)
            return "a failure ended with status " + std::to_string(r.status) + seen;
        if (r.err.empty())
            return "a failure said nothing" + seen;
        // The case's directory starts without this file, so if it exists now the failed command
        // made it.
        if (c.name.rfind("read", 0) == 0 && PathExists(out))
            return "a failed read wrote its file" + seen;
        return "";
    }
    // Exit 0: what it says must have happened.
    auto has = [&](const std::string& text) { return r.out.find(text) != std::string::npos; };
    if (c.name == "connect" && !has("Connected: PC and PLC is connected."))
        return "connect exited 0 without connecting" + seen;
    // The whole output is compared, so a version damaged on the line cannot pass as a success.
    if (c.name == "version" && r.out != "Slot 2: V3.1\nMajor version: 3\n")
        return "version exited 0 with another version" + seen;
    if (c.name == "run" && !has("Start Link End."))
        return "run exited 0 without starting" + seen;
    if (c.name == "stop" && !has("Stop Link End."))
        return "stop exited 0 without stopping" + seen;
    if (c.name == "loopback" && !has("Loopback complete."))
        return "loopback exited 0 without completing" + seen;
    if (c.name.rfind("write", 0) == 0) {
        // Read back on a clean line: the fault struck the write only.
        const std::string back = dir.File("back.frm");
        // The read-back takes --all whichever part was written, so one file serves both checks
        // below.
        const CliRun b =
            Spawn(dir, "back",
                  {"--port", port, "read", "--slot", "2", "--channel", "232", "--all", back});
        if (b.status != 0)
            return "the read-back failed: " + b.err;
        Image got;
        int32_t portIndex = 0;
        RecordingShell shell;
        if (!ReadFrameFileInto(back, got, portIndex, shell, nullptr))
            return "the read-back file does not open";
        // write-all leaves both flags true; the two narrower commands each clear the flag of the
        // part they did not send.
        const bool params = c.name != "write-frames", frames = c.name != "write-params";
        if (params && got.U8(doc::kStation) != 17)
            return "a write that exited 0 left the parameters unsent" + seen;
        // The frames were written from slots 1 and 9 but are expected at 0 and 1: a read fills the
        // slots from the start and does not keep the gap.
        if (frames &&
            (FrameRecord::From(got, 0).Name() != "F1" || FrameRecord::From(got, 1).Name() != "F9"))
            return "a write that exited 0 left the frames unsent" + seen;
    }
    if (c.name.rfind("read", 0) == 0) {
        // A second read, the fault spent, must give the same file.
        const std::string again = dir.File("again.frm");
        std::vector<std::string> w2 = words;
        w2.back() = again;
        const CliRun b = Spawn(dir, "again", w2);
        if (b.status != 0)
            return "the second read failed: " + b.err;
        if (Slurp(out) != Slurp(again))
            return "a read that exited 0 holds other bytes than the module" + seen;
    }
    return "";
}

class FaultTable : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultTable, NoFailureExitsZeroAndEverySuccessHappened) {
    const std::string fault = GetParam();
    struct Case {
        const Command* command;
        TempDir dir;
        std::unique_ptr<SimProcess> sim;
        std::string problem;
    };
    // Held by pointer so that a Case keeps its address while the vector grows; the threads keep
    // that address.
    std::vector<std::unique_ptr<Case>> cases;
    // Simulators are started here, before any thread: a fork from a
    // threaded process may only exec.
    for (const Command& c : kCommands) {
        auto k = std::make_unique<Case>();
        k->command = &c;
        // The first option follows a colon and later ones a comma: "nak" becomes "nak:on=connect",
        // and "break-off:after=1" becomes "break-off:after=1,on=connect".
        const std::string spec =
            fault + (fault.find(':') == std::string::npos ? ":" : ",") + "on=" + c.request;
        k->sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--fast", "--slot", "2", "--fault", spec});
        // This may leave the test early, which is possible here because no thread is running yet
        // that would have to be joined.
        ASSERT_FALSE(k->sim->Path().empty()) << spec;
        cases.push_back(std::move(k));
    }
    std::vector<std::thread> threads;
    for (auto& k : cases) {
        Case* c = k.get();
        threads.emplace_back(
            [c] { c->problem = Judge(*c->command, c->sim->Path(), c->dir, MakeFile(c->dir)); });
    }
    // Joining comes before the results are read, as each thread writes the problem field of its
    // case.
    for (std::thread& t : threads)
        t.join();
    for (const auto& k : cases)
        EXPECT_EQ(k->problem, "") << fault << " on " << k->command->name;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultTable,
                         ::testing::Values("no-reply", "split", "zero-chunk", "garbage",
                                           "after-eot", "bad-checksum", "checksum-with-ack",
                                           "wrong-echo", "nak", "slow", "overlong", "block-count",
                                           "break-off:after=1", "oversized-image"),
                         [](const auto& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "break-off:after=1" is cut to "break-off" and becomes
                             // "break_off". Two entries of the same kind with different options
                             // would get the same name, which is not allowed.
                             std::string n = p.param;
                             n = n.substr(0, n.find(':'));
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace velk::test

#endif  // VELK_FRAME_PATH
