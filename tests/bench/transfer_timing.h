/*
 * Wraps a port so that a benchmark can split its elapsed time between the tool and the line. Each
 * send appends an Exchange, and the reads after it add their bytes to the newest one until a chunk
 * ending in EOT stamps the reply. The report takes a range of that list, so a caller notes its
 * size between two transfers to report each by itself.
 */
#pragma once

// What the transfer benchmarks share: the port that stamps each exchange,
// the largest frame image, and the report of one side against the wire.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "port/comm_port.h"

namespace velk::bench {

using Clock = std::chrono::steady_clock;

// About 260.4 us a byte: 24 bytes take 6.25 ms.
inline constexpr double kCharSeconds = 10.0 / 38400.0;

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One request and its reply, as the port saw them.
struct Exchange {
    Clock::time_point sendStart, sendEnd, replyEnd;
    int64_t requestBytes = 0, replyBytes = 0;
    // replyEnd holds a time only once this is true.
    bool answered = false;
};

// Stamps every request and the chunk that ends its reply.
class TimingPort final : public CCommPort {
  public:
    explicit TimingPort(std::unique_ptr<CCommPort> inner) : inner_(std::move(inner)) {}
    int32_t OpenPort() override { return inner_->OpenPort(); }
    int32_t ClosePort() override { return inner_->ClosePort(); }
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t r) override {
        Exchange e;
        e.sendStart = Clock::now();
        const int32_t n = inner_->SendData(data, length, r);
        e.sendEnd = Clock::now();
        // A negative result counts as no bytes, but the exchange is recorded all the same.
        e.requestBytes = std::max(n, 0);
        exchanges.push_back(e);
        return n;
    }
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* err, uint32_t r) override {
        const int32_t n = inner_->ReadData(buffer, capacity, err, r);
        // Bytes that come before the first send belong to no exchange and are passed on uncounted.
        if (n > 0 && !exchanges.empty()) {
            Exchange& e = exchanges.back();
            e.replyBytes += n;
            // Only the chunk's last byte is tested, so an EOT in mid-chunk does not end the reply.
            // The first stamp stays: later bytes add to replyBytes but do not move replyEnd.
            if (buffer[n - 1] == 0x04 && !e.answered) {
                e.replyEnd = Clock::now();
                e.answered = true;
            }
        }
        return n;
    }
    bool WaitForBytes(int ms) override { return inner_->WaitForBytes(ms); }

    std::vector<Exchange> exchanges;

  private:
    std::unique_ptr<CCommPort> inner_;
};

inline void FillLargest(Image& w) {
    ResetToDefaults(w);
    for (int n = 0; n < kFrameCount; ++n) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName("FRAME" + std::to_string(n));
        r.SetDirection(n % 2 ? 2 : 1);
        for (int k = 0; k < kSegmentCount; ++k) {
            uint8_t* s = r.data() + rec::kSegments + kSegmentSize * k;
            std::memset(s, 0, kSegmentSize);
            s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
            const std::string text =
                "SEGMENT " + std::to_string(k) + " OF FRAME " + std::to_string(n);
            // The longest text, SEGMENT 7 OF FRAME 63, has 21 bytes; the copy checks no bound, so
            // a longer one must still fit the segment's data.
            std::memcpy(s + rec::kSegData, text.data(), text.size());
            s[rec::kSegSize] = static_cast<uint8_t>(text.size());
        }
        r.StoreTo(w, n);
    }
    ComputeImageLinks(w);
}

// Prints one side from its exchanges[from, to) and its elapsed time.
inline void Report(const char* name, const std::vector<Exchange>& all, size_t from, size_t to,
                   double elapsed) {
    int64_t bytes = 0;
    double line = 0;
    std::vector<double> lateUs;
    for (size_t i = from; i < to; ++i) {
        const Exchange& e = all[i];
        const int64_t n = e.requestBytes + e.replyBytes;
        bytes += n;
        // Its bytes are already in the wire total, but its wait is not in line and so falls to
        // ours.
        if (!e.answered)
            continue;
        const double wire = static_cast<double>(n) * kCharSeconds;
        // Timed from the hand-over, while wire counts the request too: 20 bytes out and 4 back are
        // 6.25 ms, so a reply ending 6.45 ms after it is 200 us late.
        const double took = Seconds(e.replyEnd - e.sendEnd);
        line += took;
        lateUs.push_back((took - wire) * 1e6);
    }
    const double wire = static_cast<double>(bytes) * kCharSeconds;
    // The line's part starts when a request has been handed over; the rest of
    // the elapsed time is the tool's.
    const double ours = elapsed - line;
    const double late = line - wire;
    std::sort(lateUs.begin(), lateUs.end());
    const double median = lateUs.empty() ? 0 : lateUs[lateUs.size() / 2];
    std::printf("%-5s %3zu exchanges %6lld bytes  elapsed %7.3f s  wire %7.3f s  ratio %.4f\n",
                name, to - from, static_cast<long long>(bytes), elapsed, wire, elapsed / wire);
    std::printf(
        "      ours %7.1f ms (%.2f %%)   line beyond the wire %7.1f ms (%.2f %%, median "
        "%.0f us an exchange)\n",
        ours * 1e3, 100 * ours / wire, late * 1e3, 100 * late / wire, median);
}

}  // namespace velk::bench
