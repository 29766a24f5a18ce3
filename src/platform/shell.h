#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/transfer_host.h"

namespace velk::platform {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Caption the system gives a message box that names none.
inline constexpr const char* kDefaultCaption = "Error";
// The caption of the application's own message box (the framework's default
// where the system's is "Error"): the application's name.
inline constexpr const char* kApplicationCaption = "Frame Editor";

struct MessageSpec {
    std::string text;
    std::optional<std::string> caption;  // nullopt: kDefaultCaption
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;

    std::string CaptionOrDefault() const { return caption ? *caption : kDefaultCaption; }
};

// One run of the common Open or Save dialog. The shell only returns the
// name the user picked; prompts and the default extension are the caller's.
struct FileDialogSpec {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string filterText;  // "Frame Files (*.FRM)"
    std::string pattern;     // "*.frm"
    // Offered after the first, as the kind's filter string lists them:
    // {"All File(*.*)", "*.*"}.
    struct Filter {
        std::string text, pattern;
    };
    std::vector<Filter> moreFilters;
    std::string defaultExtension;  // "frm", without the dot
    std::string initialName;       // shown when the dialog opens
    std::string initialFolder;     // where it opens; empty: the user's home
};

// The application's side of every layer that shows something: message
// boxes, file dialogs, the menu, user messages; and, as the TransferHost of
// long operations, progress windows, the message pump and traces.
class Shell : public TransferHost {
  public:
    virtual Answer Message(WindowRef owner, const MessageSpec& spec) = 0;

    // The default beep (MessageBeep(0)).
    virtual void Beep() = 0;

    // nullopt when the dialog was cancelled or failed.
    virtual std::optional<std::string> AskFileName(WindowRef owner, const FileDialogSpec& spec) = 0;

    // Gray or enable a command of the window's menu; a window without a menu
    // (every dialog) ignores it.
    virtual void EnableMenuCommand(WindowRef window, int command, bool enabled) = 0;

    // PostMessage of a user message (UM_READCOMPLETE...) to a window: handled
    // later, from the event loop, never inside the call.
    virtual void PostUserMessage(WindowRef window, int message) = 0;

    // Shorthand for the common case.
    Answer Message(WindowRef owner, std::string text, std::optional<std::string> caption, Icon icon,
                   Buttons buttons = Buttons::Ok) {
        return Message(owner, MessageSpec{std::move(text), std::move(caption), icon, buttons});
    }
};

}  // namespace velk::platform
