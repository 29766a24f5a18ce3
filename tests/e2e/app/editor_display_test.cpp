// The editor's start against an X display that is not there, or not yet:
// Qt would abort (SIGABRT, a core) before any window.

#ifdef VELK_EDITOR_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A display number no server uses.
int FreeDisplay() {
    for (int n = 300 + getpid() % 200;; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
}

pid_t Spawn(const std::string& command) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits at most ms for the child; its wait status, or -1 while it still runs.
int WaitFor(pid_t pid, int ms) {
    for (int waited = 0;; waited += 50) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid)
            return st;
        if (waited >= ms)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class EditorDisplay : public ::testing::Test {
  protected:
    std::string Editor(int display) const {
        // Its own home: no history or settings of the user's.
        return "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME=" + dir.path().string() +
               " XDG_CONFIG_HOME=" + dir.File("config") + " DISPLAY=:" + std::to_string(display) +
               " " + VELK_EDITOR_PATH;
    }
    TempDir dir;
};

TEST_F(EditorDisplay, ADisplayThatNeverComesIsAFailureToStartNotACrash) {
    CliRun r = RunCli(dir, Editor(FreeDisplay()));
    EXPECT_EQ(r.status, 1) << "a crash gives -1: " << r.err;
    EXPECT_NE(r.err.find("velk-frame-editor: cannot connect to the X display"), std::string::npos)
        << r.err;

    CliRun none = RunCli(dir, "env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " +
                                  std::string(VELK_EDITOR_PATH));
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("DISPLAY is not set"), std::string::npos) << none.err;
}

TEST_F(EditorDisplay, AnXServerStartedJustAfterTheEditorGetsItsWindow) {
    if (!OnPath("Xvfb") || !OnPath("xwininfo"))
        GTEST_SKIP() << "needs Xvfb and xwininfo (packages xvfb, x11-utils)";
    const int display = FreeDisplay();
    const pid_t editor = Spawn(Editor(display) + " 2>" + dir.File("editor.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const pid_t server = Spawn("Xvfb :" + std::to_string(display) + " -nolisten tcp 2>/dev/null");

    // The main window shows up on the new server.
    bool shown = false;
    for (int i = 0; i < 100 && !shown && WaitFor(editor, 0) == -1; ++i) {
        CliRun tree = RunCli(dir, "xwininfo -root -tree -display :" + std::to_string(display));
        shown = tree.out.find("\"Frame Editor") != std::string::npos;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(editor, SIGTERM);
    const int st = WaitFor(editor, 10000);
    kill(server, SIGTERM);
    WaitFor(server, 10000);
    EXPECT_TRUE(shown) << Slurp(dir.File("editor.err"));
    ASSERT_NE(st, -1);
    EXPECT_FALSE(WIFSIGNALED(st) && WTERMSIG(st) == SIGABRT) << Slurp(dir.File("editor.err"));
}

// An installed editor (here under ~/.local/bin) keeps its history in the
// user's data folder. A relative XDG_DATA_HOME counts as unset: the folder is
// ~/.local/share/velk-frame-editor, never one below where it was started.
TEST_F(EditorDisplay, ARelativeXdgDataHomeCountsAsUnset) {
    namespace fs = std::filesystem;
    const fs::path home = dir.path() / "home", bin = home / ".local/bin", cwd = dir.path() / "cwd";
    fs::create_directories(bin);
    fs::create_directories(cwd);
    fs::copy_file(VELK_EDITOR_PATH, bin / "velk-frame-editor");
    const fs::path data = home / ".local/share/velk-frame-editor";
    const pid_t editor =
        Spawn("env -C " + cwd.string() + " QT_QPA_PLATFORM=offscreen HOME=" + home.string() +
              " XDG_DATA_HOME=rel XDG_CONFIG_HOME=relc " + (bin / "velk-frame-editor").string() +
              " 2>" + dir.File("editor.err"));
    // The history is looked for at the start, which makes the data folder.
    bool made = false;
    for (int i = 0; i < 200 && !made && WaitFor(editor, 0) == -1; ++i) {
        made = fs::is_directory(data);
        if (!made)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(editor, SIGTERM);
    WaitFor(editor, 10000);
    EXPECT_TRUE(made) << Slurp(dir.File("editor.err"));
    EXPECT_FALSE(fs::exists(cwd / "rel")) << "a data folder below the starting folder";
    EXPECT_FALSE(fs::exists(cwd / "relc"));
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_EDITOR_PATH
