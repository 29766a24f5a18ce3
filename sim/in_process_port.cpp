/*
 * Queues the simulator's reply chunks with their due times and hands them out in order.
 */
#include "sim/in_process_port.h"

#include <algorithm>
#include <cstring>

namespace velk::sim {

int32_t InProcessPort::OpenPort() {
    if (open_)
        return 1;
    if (failOpen)
        return 0;
    open_ = true;
    return 1;
}

int32_t InProcessPort::ClosePort() {
    open_ = false;
    // Replies not yet read are dropped, so they cannot turn up after the port is opened again.
    pending_.clear();
    return 1;
}

int32_t InProcessPort::SendData(const uint8_t* data, int32_t length, uint32_t) {
    if (!open_ || data == nullptr || length <= 0)
        return 0;
    sent.emplace_back(data, data + length);
    const int64_t now = clock_.NowMs();
    // All chunks of a reply fall due together.
    for (Reply& reply : plc_.Feed(data, static_cast<size_t>(length)))
        for (auto& chunk : reply.chunks)
            pending_.push_back({now + reply.delayMs, std::move(chunk)});
    return length;
}

int32_t InProcessPort::ReadData(uint8_t* buffer, int32_t capacity, int32_t*, uint32_t) {
    if (!open_ || buffer == nullptr || capacity <= 0 || pending_.empty())
        return 0;
    // Only the front chunk is looked at, so a late one holds back those behind it. With capacity
    // 4, a chunk of 10 bytes takes three calls: 4, 4 and 2.
    Chunk& c = pending_.front();
    if (c.dueMs > clock_.NowMs())
        return 0;
    size_t n = std::min(static_cast<size_t>(capacity), c.bytes.size() - c.taken);
    std::memcpy(buffer, c.bytes.data() + c.taken, n);
    c.taken += n;
    if (c.taken == c.bytes.size())
        pending_.pop_front();
    return static_cast<int32_t>(n);
}

}  // namespace velk::sim
