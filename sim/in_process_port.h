#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "port/comm_port.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

// A CCommPort wired straight to a PlcSimulator: SendData feeds it, ReadData
// hands back one reply chunk per call once the clock has reached the time the
// chunk is due (so a slow reply costs only FakeClock time).
class InProcessPort final : public CCommPort {
  public:
    InProcessPort(PlcSimulator& plc, platform::Clock& clock) : plc_(plc), clock_(clock) {}
    ~InProcessPort() override { ClosePort(); }

    int32_t OpenPort() override;
    int32_t ClosePort() override;
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) override;
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                     uint32_t reserved) override;

    bool IsPortOpen() const { return open_; }
    size_t PendingChunks() const { return pending_.size(); }

    // Test controls and record.
    bool failOpen = false;
    std::vector<std::vector<uint8_t>> sent;

  private:
    struct Chunk {
        int64_t dueMs;
        std::vector<uint8_t> bytes;
        size_t taken = 0;
    };
    PlcSimulator& plc_;
    platform::Clock& clock_;
    bool open_ = false;
    std::deque<Chunk> pending_;
};

}  // namespace velk::sim
