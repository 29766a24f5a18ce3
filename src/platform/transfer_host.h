#pragma once

// What a long operation asks of the application while it runs: a modeless
// progress window with its Cancel button, and the dispatch of pending window
// messages between its steps. The block engines take this, not the Shell:
// they show no message.

#include <memory>
#include <string_view>

#include "platform/trace_sink.h"

namespace velk::platform {

// Opaque handle of a window or dialog that owns message boxes and dialogs.
// The Qt layer hands out QWidget pointers; tests may use any non-null tag.
using WindowRef = void*;

// The modeless progress window of the block engines. Destroyed by its own
// Cancel button (which sets the cancel flag) or by the engine.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void SetTitle(std::string_view title) = 0;
    virtual void SetItemText(int id, std::string_view text) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Destroy() = 0;
};

class TransferHost : public TraceSink {
  public:
    // Dispatch every pending window message, then return.
    virtual void PumpMessages() = 0;

    // cancelFlag is set to 1 by the window's Cancel button.
    virtual std::unique_ptr<ProgressWindow> OpenProgress(WindowRef owner, int* cancelFlag) = 0;
};

}  // namespace velk::platform
