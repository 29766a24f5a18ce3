#include "sim/serial_server.h"

#include <cstdio>
#include <utility>

namespace velk::sim {

namespace {
constexpr uint8_t kEot = 0x04;
}  // namespace

SerialServer::SerialServer(PlcSimulator& plc, ServerLine& line, ServerOptions options)
    : plc_(plc), line_(line), options_(std::move(options)) {
    // 8N1: start bit, eight data bits, stop bit.
    charNs_ = 10LL * 1000000000LL / (options_.baud > 0 ? options_.baud : 38400);
}

void SerialServer::Log(const char* direction, const uint8_t* data, size_t n) const {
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

void SerialServer::ClientLeft() {
    if (clientPresent_ && options_.verbose)
        std::fprintf(stderr, "velk-plc-sim: client left\n");
    clientPresent_ = false;
    plc_.ResetInput();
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
bool SerialServer::Deliver(const Reply& reply, const StopFlag& stop) {
    if (reply.Empty()) {
        if (options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: (no reply)\n");
        return true;
    }
    const bool paced = options_.paced;
    long long at = MonotonicNs();
    if (paced && rxLineFreeNs_ > at)
        at = rxLineFreeNs_;
    if (reply.delayMs > 0) {
        at += reply.delayMs * 1000000LL;
        // A late reply must not reach the next client.
        if (!line_.PauseUntil(at)) {
            if (options_.verbose && !stop)
                std::fprintf(stderr, "velk-plc-sim: late reply dropped\n");
            return false;
        }
    }
    const bool wholeChunks = reply.chunks.size() > 1;
    bool first = true;
    for (const auto& chunk : reply.chunks) {
        if (!first && options_.chunkGapMs > 0) {
            at += options_.chunkGapMs * 1000000LL;
            if (!line_.PauseUntil(at))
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
            if (!line_.Write(chunk.data(), chunk.size()))
                return false;
            continue;
        }
        for (size_t i = 0; i < chunk.size();) {
            const size_t n = chunk[i] == kEot ? chunk.size() - i : 1;
            at += static_cast<long long>(n) * charNs_;
            SleepUntilNs(at);
            if (!line_.Write(chunk.data() + i, n))
                return false;
            i += n;
        }
    }
    return true;
}

bool SerialServer::Serve(const StopFlag& stop) {
    uint8_t buf[4096];
    while (!stop) {
        const long n = line_.Read(buf, sizeof buf);
        if (n == ServerLine::kInterrupted)
            continue;
        if (n == ServerLine::kLineGone)
            return false;
        if (n == 0) {
            ClientLeft();
            if (!line_.WaitForClient())
                return !!stop;
            continue;
        }
        if (!clientPresent_ && options_.verbose)
            std::fprintf(stderr, "velk-plc-sim: client\n");
        clientPresent_ = true;
        Log("rx", buf, static_cast<size_t>(n));
        if (options_.paced) {
            const long long now = MonotonicNs();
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
    return true;
}

}  // namespace velk::sim
