#include "res/menu.h"

#include "res/dialog_template.h"

namespace velk::res {

namespace {

using K = MenuItem::Kind;

constexpr MenuItem Cmd(const char* text, int command) {
    return {K::Command, text, command, {}};
}
constexpr MenuItem Sep() {
    // The text is empty rather than null, so it can be read for every kind of entry.
    return {K::Separator, "", 0, {}};
}
// Stores a view of the items: pass an array with static storage, not a temporary.
constexpr MenuItem Pop(const char* text, std::span<const MenuItem> items) {
    return {K::Popup, text, 0, items};
}

constexpr MenuItem kFile[] = {
    Cmd("&New", cmd::kNew),
    Cmd("&Open...", cmd::kOpen),
    Cmd("&Save", cmd::kSave),
    Cmd("Save &As...", cmd::kSaveAs),
    Sep(),
    Cmd("Check &Frames...", cmd::kCheckFrames),
    Sep(),
    Cmd("Open &Lib", cmd::kOpenLib),
    Sep(),
    Cmd("E&xit\tAlt-X", cmd::kExit),
};

// Must stand before kOnline, whose last entry nests it as a submenu.
constexpr MenuItem kFlash[] = {
    Cmd("&Information", cmd::kFlashInformation),
    Cmd("&Write", cmd::kFlashWrite),
};

constexpr MenuItem kOnline[] = {
    Cmd("&Connect", cmd::kConnect),
    Cmd("&Disconnect", cmd::kDisconnect),
    Cmd("&Read", cmd::kRead),
    Cmd("&Write", cmd::kWrite),
    Cmd("&Verify", cmd::kVerify),
    Sep(),
    Cmd("OS Do&wnload", cmd::kOsDownload),
    Cmd("Diagnostic &Test", cmd::kDiagnosticTest),
    Cmd("Change &Run/Stop", cmd::kChangeRunStop),
    Cmd("&Online Change Mode", cmd::kOnlineChangeMode),
    Sep(),
    Pop("&Flash Memory", kFlash),
};

constexpr MenuItem kOption[] = {Cmd("&Port", cmd::kPort)};
constexpr MenuItem kMonitorMenu[] = {Cmd("Tx/Rx &Monitor", cmd::kMonitor)};
constexpr MenuItem kHelp[] = {Cmd("Frame Editor", cmd::kAbout)};

constexpr MenuItem kBar[] = {
    Pop("&File", kFile),           Pop("&Online", kOnline), Pop("O&ption", kOption),
    Pop("&Monitor", kMonitorMenu), Pop("&Help", kHelp),
};

constexpr MenuTemplate kFrEditorMenu{"FrEditorMenu", kBar};

}  // namespace

const MenuTemplate& FrEditorMenu() {
    return kFrEditorMenu;
}

const MenuTemplate* FindMenu(std::string_view name) {
    return SameResourceName(name, kFrEditorMenu.name) ? &kFrEditorMenu : nullptr;
}

}  // namespace velk::res
