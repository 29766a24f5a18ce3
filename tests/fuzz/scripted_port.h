#pragma once

// A port whose peer is a byte script: every read hands out the next chunk of
// it, every write is taken whole. Time passes only on the fake clock.

#include <algorithm>
#include <cstring>

#include "port/comm_port.h"

namespace velk::fuzz {

class ScriptedPort final : public CCommPort {
  public:
    ScriptedPort(const uint8_t* script, size_t size, size_t chunk)
        : script_(script), size_(size), chunk_(std::max<size_t>(chunk, 1)) {}

    int32_t OpenPort() override { return 1; }
    int32_t ClosePort() override { return 1; }
    int32_t SendData(const uint8_t*, int32_t length, uint32_t) override { return length; }
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag, uint32_t) override {
        if (errorFlag)
            *errorFlag = 0;
        const size_t n =
            std::min({chunk_, size_ - at_, static_cast<size_t>(std::max(capacity, 0))});
        std::memcpy(buffer, script_ + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }

  private:
    const uint8_t* script_;
    size_t size_;
    size_t chunk_;
    size_t at_ = 0;
};

}  // namespace velk::fuzz
