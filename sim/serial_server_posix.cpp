// The server's lines on POSIX: a new pseudo-terminal, an existing tty, a TCP
// port. Every line is a descriptor, so one stop mechanism serves them all: a
// signal (SIGUSR1, no SA_RESTART) interrupts whatever the serving thread
// waits in.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim/listen_address.h"
#include "sim/serial_server.h"

namespace velk::sim {

namespace {

timespec ToTimespec(long long ns) {
    return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

std::string Errno() {
    return std::strerror(errno);
}

// Set by the serving thread's own handler, so only that thread writes it.
StopFlag* g_stopFlag = nullptr;
void OnStopKick(int) {
    if (g_stopFlag)
        *g_stopFlag = 1;
}
void OnStopSignal(int) {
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
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): it wakes the watcher's sigwait.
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

void MakeRaw(int fd, speed_t speed) {
    // Raw line: in cooked mode ETX would be the interrupt character and EOT end-of-file.
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

bool SpeedOf(int baud, speed_t& speed) {
    static constexpr std::pair<int, speed_t> kSpeeds[] = {
        {300, B300},       {600, B600},         {1200, B1200},       {2400, B2400},
        {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},
        {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {4000000, B4000000},
    };
    for (const auto& [rate, s] : kSpeeds) {
        if (rate == baud) {
            speed = s;
            return true;
        }
    }
    return false;
}

bool WriteFd(int fd, const uint8_t* data, size_t n, const StopFlag& stop, bool socket) {
    while (n > 0) {
        const ssize_t w = socket ? send(fd, data, n, MSG_NOSIGNAL) : write(fd, data, n);
        if (w < 0) {
            if ((errno == EINTR || errno == EAGAIN) && !stop)
                continue;
            return false;  // EIO, EPIPE: the client went away
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// No events asked for but hang-ups (and what is given): true when the
// deadline came, false when one of them (or a stop) came first.
bool PollUntil(int fd, short events, long long deadlineNs, const StopFlag& stop) {
    for (;;) {
        const long long now = MonotonicNs();
        if (now >= deadlineNs)
            return true;
        pollfd p{fd, events, 0};
        const timespec left = ToTimespec(deadlineNs - now);
        const int r = ppoll(&p, 1, &left, nullptr);
        if (r > 0)
            return false;
        if (r < 0 && errno == EINTR && stop)
            return false;
    }
}

// The master side of a new pseudo-terminal; its clients open the slave.
class PtyLine final : public ServerLine {
  public:
    PtyLine(const ServerOptions& options, const StopFlag& stop)
        : linkPath_(options.linkPath), stop_(stop) {}
    ~PtyLine() override {
        if (linkMade_) {
            char target[4096];
            const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
            // Remove the link only while it still points at our terminal.
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_)
                unlink(linkPath_.c_str());
        }
        if (openWatch_ >= 0)
            close(openWatch_);
        if (master_ >= 0)
            close(master_);
    }

    bool Open(bool paced, std::string& error) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            error = "cannot open a pseudo-terminal: " + Errno();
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
        if (paced)
            prctl(PR_SET_TIMERSLACK, 1000UL);
        MakeRaw(master_, B38400);
        if (!linkPath_.empty()) {
            struct stat st;
            if (lstat(linkPath_.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode)) {
                    error = linkPath_ + " exists and is not a symlink";
                    return false;
                }
                unlink(linkPath_.c_str());
            }
            if (symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) {
                error = "cannot make symlink " + linkPath_ + ": " + Errno();
                return false;
            }
            linkMade_ = true;
        }
        return true;
    }

    std::string Name() const override { return slavePath_; }

    long Read(uint8_t* buffer, size_t size) override {
        // A plain blocking read: a stop interrupts it, and with no client on
        // the slave side it fails at once (EIO).
        const ssize_t n = read(master_, buffer, size);
        if (n < 0 && errno == EINTR)
            return kInterrupted;
        return n < 0 ? 0 : static_cast<long>(n);
    }

    bool Write(const uint8_t* data, size_t size) override {
        return WriteFd(master_, data, size, stop_, false);
    }

    bool WaitForClient() override {
        while (!stop_) {
            // Still hung up? (A client that came meanwhile has cleared it.)
            pollfd m{master_, POLLIN, 0};
            const timespec now{0, 0};
            if (ppoll(&m, 1, &now, nullptr) >= 0 && !(m.revents & POLLHUP))
                return true;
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
        return false;
    }

    bool PauseUntil(long long deadlineNs) override {
        // Only a hang-up (the client left) ends the wait early.
        return PollUntil(master_, 0, deadlineNs, stop_);
    }

  private:
    std::string linkPath_;
    const StopFlag& stop_;
    int master_ = -1;
    int openWatch_ = -1;  // inotify descriptor: the slave side is opened
    std::string slavePath_;
    bool linkMade_ = false;
};

// An existing tty: a serial port with a null-modem cable to the client's, or
// one end of a virtual pair. Nobody hangs up on it: the client is whoever
// sends; the line ends only when the device goes away.
class DeviceLine final : public ServerLine {
  public:
    DeviceLine(const ServerOptions& options, const StopFlag& stop)
        : device_(options.device), baud_(options.baud), stop_(stop) {}
    ~DeviceLine() override {
        if (fd_ >= 0)
            close(fd_);
    }

    bool Open(std::string& error) {
        speed_t speed = B38400;
        if (!SpeedOf(baud_, speed)) {
            error = device_ + ": a serial line does not run at " + std::to_string(baud_) + " baud";
            return false;
        }
        // Not blocking while it opens: a modem line would wait for its carrier.
        fd_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot open " + device_ + ": " + Errno();
            return false;
        }
        if (!isatty(fd_)) {
            error = device_ + " is not a serial device";
            return false;
        }
        if (ioctl(fd_, TIOCEXCL) != 0) {
            error = "cannot hold " + device_ + ": " + Errno();
            return false;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        MakeRaw(fd_, speed);
        tcflush(fd_, TCIOFLUSH);
        return true;
    }

    std::string Name() const override { return device_; }

    long Read(uint8_t* buffer, size_t size) override {
        const ssize_t n = read(fd_, buffer, size);
        if (n < 0 && errno == EINTR)
            return kInterrupted;
        // End of file or EIO: the device (or the other end of a pair) is gone.
        return n <= 0 ? kLineGone : static_cast<long>(n);
    }

    bool Write(const uint8_t* data, size_t size) override {
        return WriteFd(fd_, data, size, stop_, false);
    }

    bool WaitForClient() override { return !stop_; }

    bool PauseUntil(long long deadlineNs) override { return PollUntil(fd_, 0, deadlineNs, stop_); }

  private:
    std::string device_;
    int baud_;
    const StopFlag& stop_;
    int fd_ = -1;
};

// A TCP port: one client at a time, the next waits in the listen queue.
class TcpLine final : public ServerLine {
  public:
    explicit TcpLine(const StopFlag& stop) : stop_(stop) {}
    ~TcpLine() override {
        if (client_ >= 0)
            close(client_);
        if (listener_ >= 0)
            close(listener_);
    }

    bool Open(const std::string& listen, std::string& error) {
        ListenAddress address;
        if (!ParseListenAddress(listen, address, error)) {
            error = "--listen " + error;
            return false;
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int r =
            getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
        if (r != 0) {
            error = "cannot listen on " + listen + ": " + gai_strerror(r);
            return false;
        }
        std::string why = "no address";
        for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
            const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                why = Errno();
                continue;
            }
            const int on = 1;
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (bind(s, a->ai_addr, a->ai_addrlen) != 0 || ::listen(s, 8) != 0) {
                why = Errno();
                close(s);
                continue;
            }
            listener_ = s;
        }
        freeaddrinfo(found);
        if (listener_ < 0) {
            error = "cannot listen on " + listen + ": " + why;
            return false;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
        const int port = bound.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                             : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        name_ = FormatListenAddress(address.host, port);
        return true;
    }

    std::string Name() const override { return name_; }

    long Read(uint8_t* buffer, size_t size) override {
        if (client_ < 0)
            return 0;  // nobody yet: wait for the first
        const ssize_t n = read(client_, buffer, size);
        if (n < 0 && errno == EINTR)
            return kInterrupted;
        if (n > 0)
            return static_cast<long>(n);
        close(client_);  // closed or reset by the client
        client_ = -1;
        return 0;
    }

    bool Write(const uint8_t* data, size_t size) override {
        return client_ >= 0 && WriteFd(client_, data, size, stop_, true);
    }

    bool WaitForClient() override {
        if (client_ >= 0) {
            close(client_);
            client_ = -1;
        }
        while (!stop_) {
            const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return false;
            }
            // Paced replies go out a character at a time: no coalescing delay.
            const int on = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            client_ = c;
            return true;
        }
        return false;
    }

    bool PauseUntil(long long deadlineNs) override {
        // The client's close ends the wait; its next request does not.
        return client_ >= 0 && PollUntil(client_, POLLRDHUP, deadlineNs, stop_);
    }

  private:
    const StopFlag& stop_;
    int listener_ = -1;
    int client_ = -1;
    std::string name_;
};

}  // namespace

long long MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntilNs(long long deadline) {
    const timespec ts = ToTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

std::unique_ptr<ServerLine> OpenServerLine(const ServerOptions& options, const StopFlag& stop,
                                           std::string& error) {
    if (!options.listen.empty()) {
        auto line = std::make_unique<TcpLine>(stop);
        if (!line->Open(options.listen, error))
            return nullptr;
        return line;
    }
    if (!options.device.empty()) {
        auto line = std::make_unique<DeviceLine>(options, stop);
        if (!line->Open(error))
            return nullptr;
        return line;
    }
    auto line = std::make_unique<PtyLine>(options, stop);
    if (!line->Open(options.paced, error))
        return nullptr;
    return line;
}

void CatchStopSignals(StopFlag& stop) {
    g_stopFlag = &stop;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void RunUntilStopped(StopFlag& stop, const std::function<void()>& serve) {
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    // Blocked here before the watcher starts, so that it inherits the mask and
    // a stop signal from now on waits for its sigwait.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    StopFlag* const stopBefore = g_stopFlag;
    g_stopFlag = &stop;
    struct sigaction kick {
    }, kickBefore{};
    kick.sa_handler = OnStopKick;
    sigemptyset(&kick.sa_mask);
    sigaction(SIGUSR1, &kick, &kickBefore);
    {
        StopWatcher watcher(pthread_self());
        sigset_t kicks;
        sigemptyset(&kicks);
        sigaddset(&kicks, SIGUSR1);
        pthread_sigmask(SIG_UNBLOCK, &kicks, nullptr);
        serve();
        pthread_sigmask(SIG_BLOCK, &kicks, nullptr);
    }
    sigaction(SIGUSR1, &kickBefore, nullptr);
    g_stopFlag = stopBefore;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace velk::sim
