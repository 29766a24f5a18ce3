// A velk-frame transfer ended by a signal leaves nothing in the temp folder.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/link/sim_process.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool HoldsFrameDwn(const fs::path& tmp) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tmp, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "frame.dwn")
            return true;
    return false;
}

TEST(TransferSignal, InterruptedWriteLeavesNoScratchFolder) {
    // The frame blocks are answered late, so the signal comes mid-transfer.
    SimProcess sim({"--fast", "--slot", "2", "--fault", "slow:on=block-write,delay=3000,count=always"});
    ASSERT_FALSE(sim.Path().empty());
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const std::string file = dir.File("doc.frm");
    ASSERT_EQ(std::system((std::string(VELK_FRAME_PATH) + " new " + file).c_str()), 0);

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim.Path().c_str(), "write",
                  "--slot", "2", "--frames", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // frame.dwn exists from the build until the process ends.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!HoldsFrameDwn(tmp) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(HoldsFrameDwn(tmp));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(fs::is_empty(tmp)) << "left: " << fs::directory_iterator(tmp)->path();
    }
}

}  // namespace
}  // namespace velk::test

#endif
