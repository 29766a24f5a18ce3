#include "platform/qt/display_wait.h"

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#if VELK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace velk::qt {

namespace {

#if VELK_HAVE_XCB
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A connection to the display, or none.
std::shared_ptr<void> ConnectToX() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::shared_ptr<void>(
        c, [](void* p) { xcb_disconnect(static_cast<xcb_connection_t*>(p)); });
}
#endif

}  // namespace

DisplayCheck WaitForDisplay(int timeoutMs) {
#if VELK_HAVE_XCB
    // QT_QPA_PLATFORM may be a list ("xcb;offscreen"): the first is tried first.
    const std::string platform = Env("QT_QPA_PLATFORM");
    const std::string first = platform.substr(0, platform.find(';'));
    if (!first.empty() && first != "xcb")
        return {};
    if (first.empty() && (!Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland"))
        return {};
    const std::string display = Env("DISPLAY");
    if (display.empty())
        return {false,
                "there is no display (DISPLAY is not set); under a virtual X server: "
                "xvfb-run -a velk-frame-editor",
                nullptr};
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        if (std::shared_ptr<void> connection = ConnectToX())
            return {true, {}, std::move(connection)};
        if (steady_clock::now() >= deadline)
            return {false,
                    "cannot connect to the X display \"" + display + "\" (waited " +
                        std::to_string(timeoutMs / 1000) + " s)",
                    nullptr};
        std::this_thread::sleep_for(milliseconds(100));
    }
#else
    (void)timeoutMs;
#endif
    return {};
}

}  // namespace velk::qt
