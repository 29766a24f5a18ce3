#pragma once

// The "COMMREAD" dialog in its two forms: Read (module -> document) and Write
// (document -> module).

#include <QWidget>
#include <functional>

#include "document/document_state.h"
#include "link/link_session.h"
#include "online/online_choices.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"
#include "res/control_ids.h"

namespace velk {

class CommReadDialogBase : public SlotTargetDialog {
  public:
    CommReadDialogBase(LinkSession& link, DocumentState& doc, QWidget* parent, const char* word,
                       LinkTarget& target);

    void OnInitDialog() override;

  protected:
    // Slot, channel and option as the controls show them.
    LinkTarget ReadControls() const;
    // The button's first steps: refused while a transfer runs, then the
    // controls into the remembered target. False when nothing is to be done.
    bool TakeTarget();
    // Shows the document's channel and lets no other be chosen: what is
    // written or compared is always the document's channel.
    void FixChannelToDocument();

    DocumentState& doc_;
    const char* word_;
};

class ReadDialog : public CommReadDialogBase {
  public:
    // documentRead runs after a successful read (the main window shows the document).
    ReadDialog(LinkSession& link, DocumentState& doc, OnlineChoices& choices, QWidget* parent,
               std::function<void()> documentRead);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    std::function<void()> documentRead_;
};

class WriteDialog : public CommReadDialogBase {
  public:
    WriteDialog(LinkSession& link, DocumentState& doc, OnlineChoices& choices, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

    int VersionSlot() const { return choices_.writeVersionSlot; }

  private:
    OnlineChoices& choices_;
};

// Run modally, owned by owner (the main window).
int RunReadDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                  OnlineChoices& choices, QWidget* owner, std::function<void()> documentRead);
int RunWriteDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                   OnlineChoices& choices, QWidget* owner);

}  // namespace velk
