#pragma once

// The process-wide records of the editor, in one object owned by the main
// window (or by a test, or by velk-frame) and passed by reference.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_state.h"
#include "files/file_dialogs.h"
#include "link/link_session.h"
#include "online/library_file.h"
#include "online/online_choices.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"
#include "res/menu.h"

namespace velk {

struct MonitorSelection {
    uint16_t slot = 0;
    uint16_t channel = kChannel232;
    uint16_t valid = 1;
};

struct ConnectSettings {
    static constexpr int32_t kUsbPortIndex = 15;
    int32_t portIndex = 0;  // 0..7 COM 1..COM 8, 15 USB
    bool useUsb = false;
    int32_t cpuMode = 0;  // 0 stand-alone, 1 CPU-A, 2 CPU-B
    PortSettings portSettings;
    // The network port is chosen: Connect opens networkAddress. portIndex
    // then keeps the COM choice, which frame files store.
    bool useNetwork = false;
    std::string networkAddress;
    // A port beyond COM 1..8 and USB, as KIND:ADDRESS ("serial:/dev/ttyUSB0",
    // "serial:COM12"); empty while portIndex's choice is in force. portIndex
    // then keeps its last value, which frame files store.
    std::string otherPort;
};

// The parts of the layers below are members, and a call passes the part it
// uses: a function of the link takes link, one of the document document, an
// online operation those and choices.
struct AppState {
    AppState(platform::Shell& s, platform::Clock& c, platform::Settings& st)
        : link(s, c), shell(s), clock(c), settings(st) {
        // A peer that does not answer gives the user the Port command back.
        link.onNoAnswer = [this](platform::WindowRef owner) {
            shell.EnableMenuCommand(owner, res::cmd::kPort, true);
        };
    }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    LinkSession link;
    DocumentState document;
    OnlineChoices choices;

    // The link's shell and clock, which the application uses too.
    platform::Shell& shell;
    platform::Clock& clock;
    platform::Settings& settings;

    platform::WindowRef mainWindow = nullptr;

    MonitorSelection monitorSelection;

    ConnectSettings connect;
    CommPortFactory portFactory;
    // The serial ports beyond COM 8 the "PORT" dialog offers; unset: the
    // system's (ListOtherSerialPorts).
    std::function<std::vector<std::string>()> listOtherPorts;
    // Connect succeeded and no Disconnect or device removal has followed.
    bool connected = false;

    // A frame file named on the command line: the document at start-up in
    // place of the history's.
    std::optional<std::string> startDocument;

    LoadedLibrary library;
    FileDialogDescription fileDialog;

    // Set by the main window: writes its status line (control 176).
    std::function<void(std::string_view)> setStatusLine;
};

}  // namespace velk
