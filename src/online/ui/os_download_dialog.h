#pragma once

// "COMOSDOWN" (OS download to the module in a slot) and CWaitingDlg
// (template 908, "Write on flash memory"), the seven seconds the module
// needs to write its flash memory afterwards.

#include <QTimer>
#include <QWidget>

#include "document/document_state.h"
#include "files/file_dialogs.h"
#include "link/link_session.h"
#include "online/online_choices.h"
#include "online/os_download.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"
#include "res/control_ids.h"

namespace velk {

class CWaitingDlg : public qt::TemplateDialog {
  public:
    explicit CWaitingDlg(QWidget* parent);
    void OnInitDialog() override;
    // Timer 1, once a second: the bar moves on; after the seventh tick the
    // timer stops and the dialog ends itself (posted, as user message 1224).
    void OnTimer();

    int TickCount() const { return wait_.Position(); }
    bool TimerRunning() const { return timer_.isActive(); }

  private:
    FlashWriteWait wait_;
    QTimer timer_;
};

class OsDownloadDialog : public SlotTargetDialog {
  public:
    OsDownloadDialog(qt::GuiShell& gui, LinkSession& link, DocumentState& doc,
                     OnlineChoices& choices, FileDialogDescription& files, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    void Download();

    qt::GuiShell& gui_;
    DocumentState& doc_;
    OnlineChoices& choices_;
    FileDialogDescription& files_;
};

int RunOsDownloadDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                        OnlineChoices& choices, FileDialogDescription& files, QWidget* owner);
int RunWaitingDialog(qt::GuiShell& shell, QWidget* owner);

}  // namespace velk
