// The editor's start against a Qt Widgets hello world, under a private Xvfb:
// each program is started N times (alternating which goes first in a pair),
// timed from the spawn to the X server's MapNotify of its first top-level
// window, and stopped there (SIGSTOP) to read its resident memory from /proc.
// Prints the medians and the ratios of both; the figures, not a verdict.
//
//   startup_bench [PAIRS] [EDITOR] [HELLO]     (default 8 pairs, the programs
//                                               of this build)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Each measured program is started on a throwaway X server and timed until that server reports a
// real window, then frozen, weighed and killed. The X connection opened in main is shared by every
// run: it must have asked for the root window's child events before the first Run, or WaitForMap
// would see nothing and time out. Run fills one Sample per start, and main collects these per
// program and reduces them to medians and per-pair ratios. A failed start or a missing window ends
// the benchmark with exit code 1, so no figures are printed from a partial series.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double ms = 0;
    double rssMb = 0;
};

// A private X server on a free display, gone with the object.
class Xvfb {
  public:
    // Xvfb picks a free display itself and writes its number to the pipe. On any failure display_
    // stays empty, which is what main tests.
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go: while it is open, the read below would
        // never see end of file if Xvfb exits without writing a number.
        close(fds[1]);
        char buf[32] = {};
        ssize_t n = 0, got = 0;
        // The number may arrive in pieces, so reading goes on until a newline, end of file or a
        // full buffer. The last byte stays zero as terminator; "99\n" gives the display ":99".
        while (got < static_cast<ssize_t>(sizeof buf) - 1 &&
               (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
            got += n;
            if (std::memchr(buf, '\n', got))
                break;
        }
        close(fds[0]);
        if (got > 0)
            display_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
    }
    ~Xvfb() {
        // The guard matters because kill with pid -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The kernel gives VmRSS in kB, so 51200 becomes 50.0. The result is 0 when the file or the line
// is absent.
double RssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Waits for the MapNotify of a window whose parent is the root and that is
// larger than a point: a top-level window shown (wine maps 1x1 helper
// windows of its own first). False after timeoutMs.
bool WaitForMap(xcb_connection_t* x, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = xcb_get_file_descriptor(x);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    while (Clock::now() < deadline) {
        // Drains all queued events before sleeping in select, since events xcb has already read no
        // longer make the descriptor readable.
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            // The mask strips the bit that marks events sent by another client. An event reported
            // on the root concerns one of its direct children.
            const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY && map->event == root;
            const xcb_window_t window = mapped ? map->window : 0;
            std::free(e);
            if (!mapped)
                continue;
            // A round trip to the server; the reply is null if the window is already gone, and
            // such a window is passed over.
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
            const bool seen = g && (g->width > 1 || g->height > 1);
            std::free(g);
            if (seen)
                return true;
        }
        if (xcb_connection_has_error(x))
            return false;
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        // Sleeps 2 ms at most, so the deadline is checked again even when nothing arrives. Set
        // anew on each pass because select may change it.
        timeval tv{0, 2000};
        select(fd + 1, &in, nullptr, nullptr, &tv);
    }
    return false;
}

// Returns false when the program can't be spawned or shows no window within 20 s; in the latter
// case it is still killed and reaped.
bool Run(const std::string& program, const std::string& display, xcb_connection_t* x,
         const std::string& home, Sample& out) {
    std::vector<std::string> env;
    // Matches by prefix: "XDG_" drops the whole family, while "HOME=" drops that one variable. The
    // values pushed below then have no older duplicates.
    auto dropped = [](const std::string& v) {
        for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "HOME=", "XDG_", "WAYLAND_"})
            if (v.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!dropped(*e))
            env.emplace_back(*e);
    // A fresh user each time: no settings, no history but the program's own.
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + home);
    // These pointers refer into the strings of env, which must not change from here until the
    // spawn.
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    const bool mapped = WaitForMap(x, 20000);
    // Taken before the stop and the /proc read, so neither counts as start time.
    const auto t1 = Clock::now();
    kill(pid, SIGSTOP);
    out.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    out.rssMb = RssMb(pid);
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    // Reaping here means the next start does not overlap with this process.
    waitpid(pid, nullptr, 0);
    return mapped;
}

// Takes a copy, so the caller's order survives the sort. With 8 values it averages the fourth and
// fifth; an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Zero, negative or non-numeric input becomes one pair, so the lists reduced at the end are
    // never empty.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const std::string editor = argc > 2 ? argv[2] : VELK_EDITOR_PATH;
    const std::string hello = argc > 3 ? argv[3] : VELK_HELLO_PATH;

    Xvfb server;
    if (server.Display().empty()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
        return 1;
    }
    xcb_connection_t* x = nullptr;
    // Tries for about 2 s, 100 times 20 ms apart. xcb_connect returns an object even on failure,
    // which must be disconnected before the next try.
    for (int i = 0; i < 100 && !x; ++i) {
        x = xcb_connect(server.Display().c_str(), nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            x = nullptr;
            usleep(20000);
        }
    }
    if (!x) {
        std::fprintf(stderr, "startup_bench: cannot reach %s\n", server.Display().c_str());
        return 1;
    }
    // Top-level windows appearing; this connection also keeps the server up
    // between the programs.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    // Without the flush the request could stay in xcb's buffer and the first window would go
    // unreported.
    xcb_flush(x);

    char tmpl[] = "/tmp/velk-startup-XXXXXX";
    // mkdtemp fills in the name inside tmpl, and home points there. Every run shares this
    // directory, so what the warm-up starts write is there for the counted ones.
    const char* home = mkdtemp(tmpl);
    if (!home) {
        std::perror("mkdtemp");
        return 1;
    }

    // One start of each first, not counted: the files are in the page cache.
    Sample warm;
    if (!Run(hello, server.Display(), x, home, warm) ||
        !Run(editor, server.Display(), x, home, warm)) {
        std::fprintf(stderr, "startup_bench: a program showed no window\n");
        return 1;
    }
    std::vector<Sample> h, e;
    std::vector<double> pairRatios;
    for (int i = 0; i < pairs; ++i) {
        Sample a, b;
        const bool helloFirst = i % 2 == 0;
        // Whatever the order, a holds the hello world and b the editor.
        bool ok = helloFirst ? Run(hello, server.Display(), x, home, a) &&
                                   Run(editor, server.Display(), x, home, b)
                             : Run(editor, server.Display(), x, home, b) &&
                                   Run(hello, server.Display(), x, home, a);
        if (!ok) {
            std::fprintf(stderr, "startup_bench: a program showed no window\n");
            return 1;
        }
        h.push_back(a);
        e.push_back(b);
        // Above 1 means the editor was slower: 300 ms against 200 ms gives 1.5.
        pairRatios.push_back(b.ms / a.ms);
    }
    xcb_disconnect(x);
    std::filesystem::remove_all(home);

    auto times = [](const std::vector<Sample>& s) {
        std::vector<double> v;
        for (const Sample& sample : s)
            v.push_back(sample.ms);
        return v;
    };
    auto rss = [](const std::vector<Sample>& s) {
        std::vector<double> v;
        for (const Sample& sample : s)
            v.push_back(sample.rssMb);
        return v;
    };
    const double ht = Median(times(h)), et = Median(times(e));
    const double hr = Median(rss(h)), er = Median(rss(e));
    std::printf("start to the first shown window under Xvfb, %d pairs, medians\n", pairs);
    std::printf("  hello world %7.1f ms  %5.1f MB RSS\n", ht, hr);
    std::printf("  editor      %7.1f ms  %5.1f MB RSS\n", et, er);
    // The main time ratio divides the two medians, while the range in brackets comes from the
    // single pairs.
    std::printf("ratio time %.2f (pairs %.2f..%.2f)  RSS %.2f\n", et / ht,
                *std::min_element(pairRatios.begin(), pairRatios.end()),
                *std::max_element(pairRatios.begin(), pairRatios.end()), er / hr);
    return 0;
}
