#pragma once

// Qt ends the process with abort() when its platform plugin cannot reach the
// windowing system. An X server started just before the editor (a virtual one
// on a loaded machine takes a while to accept) is waited for instead, and a
// display that does not come is a start failure with a message, not a crash.

#include <memory>
#include <string>

namespace velk::qt {

inline constexpr int kDisplayWaitMs = 5000;

struct DisplayCheck {
    bool ok = true;
    std::string message;  // why not, when not ok
    // The connection that found the display, kept until Qt has its own: an
    // X server whose last client leaves resets, and refuses connections
    // while it does.
    std::shared_ptr<void> hold;
};

// Checks only what Qt would use: X11 when no other platform is chosen.
// Another platform (offscreen, wayland...) is left to Qt.
DisplayCheck WaitForDisplay(int timeoutMs);

}  // namespace velk::qt
