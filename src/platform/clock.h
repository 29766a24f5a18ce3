#pragma once

#include <cstdint>

namespace velk::platform {

// Tick count and sleep. Tests use FakeClock so time-outs cost no wall time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

class SteadyClock final : public Clock {
  public:
    int64_t NowMs() override;
    void SleepMs(int ms) override;
};

// Time moves only when someone sleeps or advances it.
class FakeClock final : public Clock {
  public:
    int64_t NowMs() override { return now_; }
    void SleepMs(int ms) override { now_ += ms; }
    void Advance(int64_t ms) { now_ += ms; }

  private:
    int64_t now_ = 0;
};

}  // namespace velk::platform
