#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velk::sim {

namespace {

long long NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntilNs(long long deadline) {
    timespec ts{static_cast<time_t>(deadline / 1000000000LL),
                static_cast<long>(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SleepMs(int ms) {
    SleepUntilNs(NowNs() + ms * 1000000LL);
}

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

bool PtyServer::ClientGone() {
    pollfd p{master_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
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
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                SleepMs(1);
                continue;
            }
            return false;  // EIO: the client went away
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool PtyServer::Deliver(const Reply& reply, const volatile std::sig_atomic_t& stop) {
    if (reply.Empty()) {
        if (options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: (no reply)\n");
        return true;
    }
    long long start = NowNs();
    if (options_.paced && rxLineFreeNs_ > start)
        start = rxLineFreeNs_;
    SleepUntilNs(start);
    if (reply.delayMs > 0) {
        long long until = NowNs() + reply.delayMs * 1000000LL;
        while (!stop && NowNs() < until) {
            SleepMs(10);
            // A late reply must not reach the next client.
            if (ClientGone())
                return false;
        }
        if (stop)
            return false;
    }
    bool first = true;
    long long deadline = NowNs();
    for (const auto& chunk : reply.chunks) {
        if (!first && options_.chunkGapMs > 0) {
            SleepMs(options_.chunkGapMs);
            if (ClientGone())
                return false;
            deadline = NowNs();
        }
        first = false;
        Log("tx", chunk.data(), chunk.size());
        if (!options_.paced) {
            if (!WriteAll(chunk.data(), chunk.size()))
                return false;
            continue;
        }
        // Absolute deadlines, so the pace does not drift with the write calls.
        for (uint8_t byte : chunk) {
            deadline += charNs_;
            SleepUntilNs(deadline);
            if (!WriteAll(&byte, 1))
                return false;
        }
    }
    return true;
}

void PtyServer::Run(const volatile std::sig_atomic_t& stop) {
    uint8_t buf[4096];
    while (!stop) {
        pollfd p{master_, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            std::perror("velk-plc-sim: poll");
            return;
        }
        if (r == 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // No slave side open (yet, or any more): wait for the next client.
            ClientLeft();
            SleepMs(10);
            continue;
        }
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ClientLeft();
            SleepMs(10);
            continue;
        }
        if (!clientPresent_ && options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: client\n");
        clientPresent_ = true;
        Log("rx", buf, static_cast<size_t>(n));
        long long now = NowNs();
        if (rxLineFreeNs_ < now)
            rxLineFreeNs_ = now;
        rxLineFreeNs_ += n * charNs_;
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
