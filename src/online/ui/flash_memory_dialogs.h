#pragma once

// Flash Memory > Write ("DLGWRITELIB", "Write Library") and Flash Memory >
// Information ("DLGSYSINFO", "System Information").

#include <QWidget>

#include "link/link_session.h"
#include "online/library_file.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"
#include "res/control_ids.h"

namespace velk {

class WriteLibDialog : public SlotTargetDialog {
  public:
    WriteLibDialog(LinkSession& link, const LoadedLibrary& library, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    // Held by reference: the library passed in has to outlive the dialog.
    const LoadedLibrary& library_;
};

class SysInfoDialog : public SlotTargetDialog {
  public:
    SysInfoDialog(LinkSession& link, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;
};

int RunWriteLibDialog(qt::GuiShell& shell, LinkSession& link, const LoadedLibrary& library,
                      QWidget* owner);
int RunSysInfoDialog(qt::GuiShell& shell, LinkSession& link, QWidget* owner);

}  // namespace velk
