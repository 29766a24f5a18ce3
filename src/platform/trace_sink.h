#pragma once

#include <string_view>

namespace velk::platform {

// Debugger output: fixed texts for whoever watches, silent unless tracing is
// enabled. The layers that show nothing (the link) trace through this alone.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void Trace(std::string_view text) = 0;
};

}  // namespace velk::platform
