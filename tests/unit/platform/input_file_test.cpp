// The one way inputs are opened: nothing a name stands for blocks a reader,
// floods its memory or is reported as something it is not; and the checks
// that stand between reading a file and saving over it. POSIX: FIFOs,
// devices, fork; the Windows twin has its cases in safe_save_windows_test.
#ifndef _WIN32

#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "monitor/pcapng.h"
#include "online/library_file.h"
#include "online/whole_file.h"
#include "sim/sim_options.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// What body returns, computed in a child process given `seconds`: a reader
// that blocks (or eats the machine) gives "<blocked>" instead of hanging
// the suite.
std::string InChildWithin(int seconds, const std::function<std::string()>& body) {
    int out[2];
    if (pipe(out) != 0)
        return "<no pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const std::string text = body();
        (void)!write(out[1], text.data(), text.size());
        _exit(0);
    }
    close(out[1]);
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    bool ended = false;
    while (poll(&p, 1, seconds * 1000) > 0) {
        char buf[512];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (!ended)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ended ? text : "<blocked>";
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class InputFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
};

// Special files × every reader of a named input: an answer at once, saying
// what the name is.
TEST_F(InputFileTest, SpecialFilesAreRefusedAtOnceByEveryReader) {
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe", dir.File("to-pipe"));
    fs::create_directory(dir.File("folder"));
    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));

    struct Name {
        std::string path, says;
    };
    const Name names[] = {
        {fifo, "is a FIFO"},
        {dir.File("to-pipe"), "is a FIFO"},
        {dir.File("folder"), "is a directory"},
        {"/dev/zero", "is a device"},
        {"/dev/null", "is a device"},
        {dir.File("loop-a"), "is a loop of symbolic links"},
        {dir.File("missing"), "No such file or directory"},
    };
    struct Reader {
        const char* name;
        std::function<std::string(const std::string&)> read;  // what it says about the name
    };
    const Reader readers[] = {
        {"ReadFileBytes",
         [](const std::string& p) {
             std::string reason;
             return ReadFileBytes(p, 100, &reason) ? "read" : reason;
         }},
        {"ReadWholeFile", [](const std::string& p) { return ReadWholeFile(p).error; }},
        {"LoadLibraryFile",
         [](const std::string& p) {
             InputRead failed;
             return LoadLibraryFile(p, &failed) ? "read" : failed.error;
         }},
        {"ReadFrameFileInto",
         [](const std::string& p) {
             Image image;
             int32_t portIndex = 0;
             test::RecordingShell shell;
             std::string reason;
             return ReadFrameFileInto(p, image, portIndex, shell, nullptr, &reason) ? "read"
                                                                                    : reason;
         }},
        {"ReadPcapngFile", [](const std::string& p) { return ReadPcapngFile(p).error; }},
        {"ReadInputLines", [](const std::string& p) { return ReadInputLines(p).error; }},
        {"sim --config",
         [](const std::string& p) {
             sim::SimOptions o;
             std::string error;
             return sim::ParseSimOptions({"--config", p}, o, error) ? "read" : error;
         }},
        {"sim --traffic-file",
         [](const std::string& p) {
             sim::SimOptions o;
             std::string error;
             return sim::ParseSimOptions({"--traffic-file", p}, o, error) ? "read" : error;
         }},
        {"InputFileProblem",
         [](const std::string& p) { return InputFileProblem(p, kMaxInputFileBytes); }},
    };
    for (const Reader& r : readers) {
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(r.name) + " " + n.path);
            const std::string said = InChildWithin(5, [&] { return r.read(n.path); });
            EXPECT_NE(said.find(n.says), std::string::npos) << said;
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A huge file is refused by its size before a byte is read, with its size in
// the message; a frame file's reader takes its first image only.
TEST_F(InputFileTest, HugeFilesAreRefusedBeforeTheyAreRead) {
    const std::string huge = dir.File("huge.lib");
    { std::ofstream(huge, std::ios::binary) << "QUINBELMORD"; }
    ASSERT_EQ(truncate(huge.c_str(), 10LL << 30), 0) << "no sparse files here";
    const std::string justOver = dir.File("over.lib");
    { std::ofstream(justOver, std::ios::binary); }
    ASSERT_EQ(truncate(justOver.c_str(), static_cast<off_t>(kMaxInputFileBytes) + 1), 0);

    struct Case {
        const std::string& path;
        std::string says;
    } cases[] = {{huge, "is 10737418240 bytes; at most 16 MiB is read"},
                 {justOver, "is 16777217 bytes; at most 16 MiB is read"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InChildWithin(5,
                                [&] {
                                    InputRead failed;
                                    return LoadLibraryFile(c.path, &failed) ? "read" : failed.error;
                                }),
                  c.says);
        EXPECT_EQ(InChildWithin(5, [&] { return ReadWholeFile(c.path).error; }), c.says);
        EXPECT_EQ(InChildWithin(5, [&] { return ReadInputLines(c.path).error; }),
                  c.path + ": " + c.says);
        EXPECT_EQ(InputFileProblem(c.path, kMaxInputFileBytes), c.says);
        EXPECT_NE(InChildWithin(5,
                                [&] {
                                    sim::SimOptions o;
                                    std::string error;
                                    sim::ParseSimOptions({"--traffic-file", c.path}, o, error);
                                    return error;
                                })
                      .find(c.says),
                  std::string::npos);
    }
    // Exactly the maximum is taken.
    ASSERT_EQ(truncate(justOver.c_str(), static_cast<off_t>(kMaxInputFileBytes)), 0);
    EXPECT_TRUE(LoadLibraryFile(justOver));
    // The frame file's reader takes its image and stops there.
    const std::optional<std::vector<uint8_t>> head = ReadFileBytes(huge, kImageSize);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), static_cast<size_t>(kImageSize));
}

// A line is bounded as the file is: the message names the file and the line.
TEST_F(InputFileTest, LinesAreBounded) {
    const std::string path = dir.File("traffic.txt");
    WriteText(path, "first\r\n" + std::string(kMaxInputLineBytes, 'a') + "\nlast");
    InputLines lines = ReadInputLines(path);
    ASSERT_TRUE(lines) << lines.error;
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[0], "first");
    EXPECT_EQ(lines.lines[1].size(), kMaxInputLineBytes);
    EXPECT_EQ(lines.lines[2], "last");

    WriteText(path, "first\n# a comment\n" + std::string(kMaxInputLineBytes + 1, 'a'));
    lines = ReadInputLines(path);
    EXPECT_EQ(lines.error, path + ":3: the line is longer than 65536 bytes (65537 bytes)");
    EXPECT_TRUE(lines.lines.empty());

    sim::SimOptions o;
    std::string error;
    EXPECT_FALSE(sim::ParseSimOptions({"--config", path}, o, error));
    EXPECT_EQ(error, "cannot read config file " + path +
                         ":3: the line is longer than 65536 bytes (65537 bytes)");
}

// An output is refused when it is an input (or another output) by any name:
// the same spelling, a hard link, a symbolic link, another path to it.
TEST_F(InputFileTest, OutputThatIsAnInputIsFoundByWhatItIs) {
    const std::string in = dir.File("d.frm");
    WriteText(in, "frames");
    fs::create_hard_link(in, dir.File("hard.frm"));
    fs::create_symlink("d.frm", dir.File("soft.frm"));
    fs::create_directory(dir.File("sub"));
    const std::string other = dir.File("other.frm");
    WriteText(other, "x");

    struct Case {
        std::vector<std::string> inputs, outputs;
        std::optional<std::string> refusal;
    } cases[] = {
        {{in}, {in}, in + ": is the input as well; nothing was written"},
        {{in},
         {dir.File("hard.frm")},
         dir.File("hard.frm") + ": is the input " + in + " as well; nothing was written"},
        {{in},
         {dir.File("soft.frm")},
         dir.File("soft.frm") + ": is the input " + in + " as well; nothing was written"},
        {{in},
         {dir.File("sub/../d.frm")},
         dir.File("sub/../d.frm") + ": is the input " + in + " as well; nothing was written"},
        {{"", in}, {"", other, in}, in + ": is the input as well; nothing was written"},
        {{},
         {other, dir.File("sub/../other.frm")},
         dir.File("sub/../other.frm") + ": is named for two outputs (also as " + other +
             "); nothing was written"},
        {{},
         {dir.File("new.csv"), dir.File("new.csv")},
         dir.File("new.csv") + ": is named for two outputs; nothing was written"},
        {{in}, {other}, std::nullopt},
        {{in}, {dir.File("missing.dwn")}, std::nullopt},
        {{in, ""}, {"", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs.back());
        EXPECT_EQ(OutputIsInput(c.inputs, c.outputs), c.refusal);
    }
}

// What was read is compared with what is on disk: another program's save by
// rename or in place, a change that keeps size and time, a file made where
// there was none.
TEST_F(InputFileTest, StampsTellAChangedFileFromTheOneRead) {
    const std::string path = dir.File("r.frm");
    WriteText(path, "frame 5 is here");
    const InputRead read = ReadInputFile(path, 1000, Oversize::Cut);
    ASSERT_TRUE(read);
    EXPECT_TRUE(UnchangedSince(read.stamp));

    struct stat st {};
    stat(path.c_str(), &st);
    const timespec times[2] = {st.st_atim, st.st_mtim};

    // Same size, then the time put back: only the bytes tell.
    WriteText(path, "frame 6 is here");
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    EXPECT_FALSE(UnchangedSince(read.stamp));

    // The same bytes again, the time put back: as read.
    WriteText(path, "frame 5 is here");
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    EXPECT_TRUE(UnchangedSince(read.stamp));

    // Saved by rename (as careful programs save): another file now.
    WriteText(dir.File("new"), "frame 5 is here");
    utimensat(AT_FDCWD, dir.File("new").c_str(), times, 0);
    fs::rename(dir.File("new"), path);
    EXPECT_FALSE(UnchangedSince(read.stamp));

    // Touched only: a change all the same.
    const InputRead again = ReadInputFile(path, 1000, Oversize::Cut);
    ASSERT_TRUE(again);
    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, 0}};
    utimensat(AT_FDCWD, path.c_str(), later, 0);
    EXPECT_FALSE(UnchangedSince(again.stamp));

    // A missing name stays unchanged until something is made there.
    const FileStamp none = MissingFileStamp(dir.File("later.frm"));
    EXPECT_TRUE(UnchangedSince(none));
    WriteText(dir.File("later.frm"), "");
    EXPECT_FALSE(UnchangedSince(none));
}

}  // namespace
}  // namespace velk
#endif  // _WIN32
