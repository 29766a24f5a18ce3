#pragma once

#include "platform/shell.h"

namespace velk::qt {

class TemplateDialog;

// The shell of the Qt side: the core's Shell plus running modal dialogs.
// QtShell is the real one; tests use a scripted shell that records every
// message box and answers it, and answers or drives each modal dialog.
class GuiShell : public platform::Shell {
  public:
    // Runs the dialog modally (calling OnInitDialog first) and returns the
    // value it ended with.
    virtual int RunModal(TemplateDialog& dialog) = 0;
};

// A window that takes user messages (PostUserMessage). The main window
// implements it; QtShell finds it by dynamic_cast of the WindowRef's QWidget
// and calls it later, from the event loop.
class UserMessageTarget {
  public:
    virtual ~UserMessageTarget() = default;
    virtual void OnUserMessage(int message) = 0;
};

}  // namespace velk::qt
