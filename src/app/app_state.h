#pragma once

// The process-wide records of the editor, in one object owned by the main
// window (or by a test, or by velk-frame) and passed by reference.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/frame_document.h"
#include "link/packet_buffer.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

inline constexpr int kChannel232 = 232;
inline constexpr int kChannel422 = 422;

struct MonitorSelection {
    uint16_t slot = 0;
    uint16_t channel = kChannel232;
    uint16_t valid = 1;
};

struct ConnectSettings {
    static constexpr int32_t kUsbPortIndex = 15;
    int32_t portIndex = 0;  // 0..7 COM 1..COM 8, 15 USB
    bool useUsb = false;
    int32_t cpuMode = 0;    // 0 stand-alone, 1 CPU-A, 2 CPU-B
    PortSettings portSettings;
};

struct LoadedLibrary {
    bool loaded = false;
    std::string path;
    std::vector<uint8_t> bytes;
    uint8_t kindByte = 0;
};

// Slot, channel and option an online dialog remembers while the process runs.
struct LinkTarget {
    int slot = -1;
    int channel = kChannel232;
    int option = 0;
};

// Where files "next to the program" go: the program's folder when it is
// writable, otherwise the per-user data folder.
struct ProgramFolders {
    std::string programFolder;   // folder of the executable
    std::string userDataFolder;  // per-user application data
};

// The kinds of file the common dialogs are prepared for.
enum class FileKind { Frame, Os, Library };

// The one shared description the common Open and Save dialogs run on;
// PrepareFileDialog (app/file_dialogs.h) sets it for a kind.
struct FileDialogDescription {
    platform::WindowRef owner = nullptr;
    FileKind kind = FileKind::Frame;
};

struct AppState {
    AppState(platform::Shell& s, platform::Clock& c, platform::Settings& st)
        : shell(s), clock(c), settings(st) {}

    platform::Shell& shell;
    platform::Clock& clock;
    platform::Settings& settings;

    platform::WindowRef mainWindow = nullptr;
    ProgramFolders folders;

    MonitorSelection monitorSelection;
    int32_t currentChannel = kChannel232;

    FrameDocument document;
    DocumentName documentName;

    ConnectSettings connect;
    CommPortFactory portFactory;
    CurrentPortSlot port;
    // Connect succeeded and no Disconnect or device removal has followed.
    bool connected = false;

    LoadedLibrary library;
    FileDialogDescription fileDialog;

    // Set by the main window: writes its status line (control 176).
    std::function<void(std::string_view)> setStatusLine;

    // Link layer.
    PacketBuffer linkBuffer{256};
    int32_t linkBlockSize = 60;
    bool transferRunning = false;
    // Requests whose reply nobody waited for (a block transfer's cancel form):
    // the next request first takes those replies off the line.
    int32_t unawaitedReplies = 0;
    // The last exchange ended without its reply, which may still come: the
    // next request first looks for it (otherwise it spends no call on that).
    bool lateReplyPossible = false;

    // Online dialogs' remembered choices.
    // Each starts as slot 0, channel 232, option 1.
    LinkTarget readTarget{0, kChannel232, 1};
    LinkTarget writeTarget{0, kChannel232, 1};
    LinkTarget runStopTarget{0, kChannel232, 1};
    LinkTarget loopbackTarget{0, kChannel232, 1};
    int requestedBaudCode = -1;
    // The Write dialog's slot for its version checks; -1 until a command of it.
    int writeVersionSlot = -1;

    // The BCC dialog's last rule button (803..810), 0 before the first use.
    int bccLastRuleButton = 0;
};

}  // namespace velk
