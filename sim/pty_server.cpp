#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velk::sim {

namespace {

constexpr uint8_t kEot = 0x04;

long long NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

timespec ToTimespec(long long ns) {
    return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

void SleepUntilNs(long long deadline) {
    const timespec ts = ToTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Set by the serving thread's own handler, so only that thread writes it.
volatile std::sig_atomic_t* g_stopFlag = nullptr;
void OnStopKick(int) {
    if (g_stopFlag)
        *g_stopFlag = 1;
}

// Takes SIGINT and SIGTERM for the process and then interrupts the serving
// thread (SIGUSR1, no SA_RESTART) until it has finished: one kick could land
// between its look at the stop flag and the blocking read that follows.
class StopWatcher {
  public:
    explicit StopWatcher(pthread_t serving) : serving_(serving) {
        thread_ = std::thread([this] { Watch(); });
    }
    ~StopWatcher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        // Still in sigwait if no signal came: a stop signal to it alone ends that.
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

  private:
    void Watch() {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        int sig = 0;
        while (sigwait(&stopSignals, &sig) != 0) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_) {
            pthread_kill(serving_, SIGUSR1);
            done_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

    pthread_t serving_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace

PtyServer::PtyServer(PlcSimulator& plc, PtyServerOptions options)
    : plc_(plc), options_(std::move(options)) {
    // 8N1: start bit, eight data bits, stop bit.
    charNs_ = 10LL * 1000000000LL / (options_.baud > 0 ? options_.baud : 38400);
}

PtyServer::~PtyServer() {
    if (linkMade_) {
        char target[4096];
        ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
        // Remove the link only while it still points at our terminal.
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_)
            unlink(options_.linkPath.c_str());
    }
    if (openWatch_ >= 0)
        close(openWatch_);
    if (master_ >= 0)
        close(master_);
}

bool PtyServer::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* name = ptsname(master_);
    if (!name) {
        error = "ptsname failed";
        return false;
    }
    slavePath_ = name;
    // Told when a client opens the terminal, so that no one polls while it is idle.
    openWatch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (openWatch_ >= 0 && inotify_add_watch(openWatch_, name, IN_OPEN) < 0) {
        close(openWatch_);
        openWatch_ = -1;
    }
    // Fine-grained wake-ups: the default slack of 50 us would be paid per reply.
    if (options_.paced)
        prctl(PR_SET_TIMERSLACK, 1000UL);
    // Raw line: in cooked mode ETX would be the interrupt character and EOT end-of-file.
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        tcsetattr(master_, TCSANOW, &tio);
    }
    if (!options_.linkPath.empty()) {
        struct stat st;
        if (lstat(options_.linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = options_.linkPath + " exists and is not a symlink";
                return false;
            }
            unlink(options_.linkPath.c_str());
        }
        if (symlink(slavePath_.c_str(), options_.linkPath.c_str()) != 0) {
            error = "cannot make symlink " + options_.linkPath + ": " + std::strerror(errno);
            return false;
        }
        linkMade_ = true;
    }
    return true;
}

void PtyServer::Log(const char* direction, const uint8_t* data, size_t n) {
    if (!options_.verbose)
        return;
    std::string hex, text;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X ", data[i]);
        hex += b;
        text += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
    }
    std::fprintf(stderr, "velk-plc-sim: %s %zu: %s|%s|\n", direction, n, hex.c_str(), text.c_str());
}

bool PtyServer::PauseUntil(long long deadlineNs) {
    for (;;) {
        const long long now = NowNs();
        if (now >= deadlineNs)
            return true;
        // No events asked for: only a hang-up (the client left) ends the wait early.
        pollfd p{master_, 0, 0};
        const timespec left = ToTimespec(deadlineNs - now);
        const int r = ppoll(&p, 1, &left, nullptr);
        if (r > 0)
            return false;
        if (r < 0 && errno == EINTR && stop_ && *stop_)
            return false;
    }
}

void PtyServer::WaitForClient() {
    while (!(stop_ && *stop_)) {
        // Still hung up? (A client that came meanwhile has cleared it.)
        pollfd m{master_, POLLIN, 0};
        const timespec now{0, 0};
        if (ppoll(&m, 1, &now, nullptr) >= 0 && !(m.revents & POLLHUP))
            return;
        if (openWatch_ < 0) {
            // No way to be told: look again in a while.
            const timespec pause = ToTimespec(10000000LL);
            ppoll(nullptr, 0, &pause, nullptr);
            continue;
        }
        pollfd w{openWatch_, POLLIN, 0};
        if (ppoll(&w, 1, nullptr, nullptr) > 0) {
            // Drop the queued open events, among them that of the client that left.
            char events[4096];
            while (read(openWatch_, events, sizeof events) > 0) {
            }
        }
    }
}

void PtyServer::ClientLeft() {
    if (clientPresent_ && options_.verbose)
        std::fprintf(stderr, "velk-plc-sim: client left\n");
    clientPresent_ = false;
    plc_.ResetInput();
}

bool PtyServer::WriteAll(const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(master_, data, n);
        if (w < 0) {
            if ((errno == EINTR || errno == EAGAIN) && !(stop_ && *stop_))
                continue;
            return false;  // EIO: the client went away
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Every time comes from deadlines kept here (the request's line time, the
// delay, the gaps, one character time per byte), never from the clock after a
// sleep, so a late wake-up is not paid again by what follows. Unpaced, nothing
// sleeps but a fault's delay and gaps.
//
// The client sees the pieces a fault shapes at any pace: the chunks of a split
// reply (split, zero-chunk) arrive whole, each when the line would have carried
// its last byte; a reply in one chunk comes byte by byte, and what follows its
// EOT (after-eot) arrives in one piece with the EOT.
bool PtyServer::Deliver(const Reply& reply, const volatile std::sig_atomic_t& stop) {
    if (reply.Empty()) {
        if (options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: (no reply)\n");
        return true;
    }
    const bool paced = options_.paced;
    long long at = NowNs();
    if (paced && rxLineFreeNs_ > at)
        at = rxLineFreeNs_;
    if (reply.delayMs > 0) {
        at += reply.delayMs * 1000000LL;
        // A late reply must not reach the next client.
        if (!PauseUntil(at))
            return false;
    }
    const bool wholeChunks = reply.chunks.size() > 1;
    bool first = true;
    for (const auto& chunk : reply.chunks) {
        if (!first && options_.chunkGapMs > 0) {
            at += options_.chunkGapMs * 1000000LL;
            if (!PauseUntil(at))
                return false;
        }
        first = false;
        if (stop)
            return false;
        Log("tx", chunk.data(), chunk.size());
        if (!paced || wholeChunks) {
            if (paced) {
                at += static_cast<long long>(chunk.size()) * charNs_;
                SleepUntilNs(at);
            }
            if (!WriteAll(chunk.data(), chunk.size()))
                return false;
            continue;
        }
        for (size_t i = 0; i < chunk.size();) {
            const size_t n = chunk[i] == kEot ? chunk.size() - i : 1;
            at += static_cast<long long>(n) * charNs_;
            SleepUntilNs(at);
            if (!WriteAll(chunk.data() + i, n))
                return false;
            i += n;
        }
    }
    return true;
}

void PtyServer::Run(volatile std::sig_atomic_t& stop) {
    stop_ = &stop;
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    // Blocked here before the watcher starts, so that it inherits the mask and
    // a stop signal from now on waits for its sigwait.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    g_stopFlag = &stop;
    struct sigaction kick {}, kickBefore {};
    kick.sa_handler = OnStopKick;
    sigemptyset(&kick.sa_mask);
    sigaction(SIGUSR1, &kick, &kickBefore);
    {
        StopWatcher watcher(pthread_self());
        sigset_t kicks;
        sigemptyset(&kicks);
        sigaddset(&kicks, SIGUSR1);
        pthread_sigmask(SIG_UNBLOCK, &kicks, nullptr);
        Serve(stop);
        pthread_sigmask(SIG_BLOCK, &kicks, nullptr);
    }
    sigaction(SIGUSR1, &kickBefore, nullptr);
    g_stopFlag = nullptr;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    stop_ = nullptr;
}

void PtyServer::Serve(const volatile std::sig_atomic_t& stop) {
    uint8_t buf[4096];
    while (!stop) {
        // A plain blocking read: a stop interrupts it, and with no client on
        // the slave side it fails at once (EIO).
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ClientLeft();
            WaitForClient();
            continue;
        }
        if (!clientPresent_ && options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: client\n");
        clientPresent_ = true;
        Log("rx", buf, static_cast<size_t>(n));
        if (options_.paced) {
            long long now = NowNs();
            if (rxLineFreeNs_ < now)
                rxLineFreeNs_ = now;
            rxLineFreeNs_ += n * charNs_;
        }
        for (const Reply& reply : plc_.Feed(buf, static_cast<size_t>(n))) {
            if (options_.verbose && !plc_.History().empty())
                std::fprintf(stderr, "velk-plc-sim: request \"%s\" (%s)\n",
                             plc_.History().back().c_str(),
                             RequestKindName(ClassifyRequest(plc_.History().back())));
            if (!Deliver(reply, stop)) {
                ClientLeft();
                break;
            }
        }
    }
}

}  // namespace velk::sim
