#pragma once

#include <span>
#include <string_view>

namespace velk::res {

// One entry of a menu resource: a command, a separator, or a popup with its
// own entries.
struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind;
    const char* text;                 // with & prefixes and "\t" before the key text
    int command;                      // 0 for separators and popups
    std::span<const MenuItem> items;  // a popup's entries
};

struct MenuTemplate {
    const char* name;
    std::span<const MenuItem> popups;  // the menu bar's popups, in order
};

// Command numbers of the main menu and its keys.
namespace cmd {
inline constexpr int kNew = 101;
inline constexpr int kOpen = 102;
inline constexpr int kSave = 103;
inline constexpr int kSaveAs = 104;
inline constexpr int kOpenLib = 126;
// File > Check Frames: what in the frames cannot work on the line (the lint).
inline constexpr int kCheckFrames = 132;
inline constexpr int kExit = 106;
inline constexpr int kConnect = 107;
inline constexpr int kDisconnect = 108;
inline constexpr int kRead = 109;
inline constexpr int kWrite = 100;
// Online > Verify: read the module's channel back and compare it with the document.
inline constexpr int kVerify = 131;
inline constexpr int kOsDownload = 115;
inline constexpr int kDiagnosticTest = 130;
inline constexpr int kChangeRunStop = 111;
inline constexpr int kOnlineChangeMode = 129;
inline constexpr int kFlashInformation = 127;
inline constexpr int kFlashWrite = 128;
inline constexpr int kPort = 1103;
inline constexpr int kMonitor = 701;
inline constexpr int kAbout = 114;
// Only keys carry these.
inline constexpr int kTabKey = 119;
inline constexpr int kDeleteKey = 120;
inline constexpr int kEnterKey = 122;
}  // namespace cmd

// The main window's menu, "FrEditorMenu".
const MenuTemplate& FrEditorMenu();

// nullptr when no menu has that name (compared without regard to case).
const MenuTemplate* FindMenu(std::string_view name);

}  // namespace velk::res
