#include "online/ui/os_download_dialog.h"

#include <QMetaObject>
#include <QString>
#include <cstdio>
#include <string>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "platform/qt/qt_shell.h"

namespace velk {

using namespace osdown_id;

// The timer is only set up here; it starts in OnInitDialog, once the bar has its range.
CWaitingDlg::CWaitingDlg(QWidget* parent) : qt::TemplateDialog("908", parent) {
    timer_.setInterval(kFlashWriteTickMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CWaitingDlg::OnInitDialog() {
    // The range is counted in ticks, so the wait's position can be shown without scaling.
    SetProgressRange(kWaitProgress, 0, kFlashWriteTicks);
    SetProgressPos(kWaitProgress, wait_.Position());
    timer_.start();
}

void CWaitingDlg::OnTimer() {
    const bool done = wait_.Tick();
    // Drawn before the test for the end, so that the last tick also reaches the bar.
    SetProgressPos(kWaitProgress, wait_.Position());
    if (!done)
        return;
    // Stopped before the end is queued, so no further tick can queue a second EndDialog.
    timer_.stop();
    // Ended from the event loop, after this tick, as a posted message would.
    QMetaObject::invokeMethod(
        this, [this] { EndDialog(0); }, Qt::QueuedConnection);
}

// The two zeros stand for the missing channel buttons: the channel comes from
// choices_.currentChannel instead.
OsDownloadDialog::OsDownloadDialog(qt::GuiShell& gui, LinkSession& link, DocumentState& doc,
                                   OnlineChoices& choices, FileDialogDescription& files,
                                   QWidget* parent)
    : SlotTargetDialog("COMOSDOWN", parent, link, choices.osTarget, kSlotList, 0, 0),
      gui_(gui),
      doc_(doc),
      choices_(choices),
      files_(files) {}

void OsDownloadDialog::OnInitDialog() {
    qt::SetPathCaption(
        this, QString::fromStdString(DocumentCaption(doc_.documentName, os_text::kDialogCaption)),
        QString::fromStdString(doc_.documentName.Path()));
    FillSlots("SLOT ");
    Focus(kSlotList);
    SelectTargetSlot();
}

void OsDownloadDialog::OnCommand(int id, int code) {
    switch (id) {
        case kDownload:
            Download();
            break;
        case kClose:
        case qt::kIdCancel:
            EndDialog(0);
            break;
        default:
            break;
    }
}

void OsDownloadDialog::Download() {
    const int slot = SelectedSlot();
    if (slot < 0 || RefuseWhileTransferring())
        return;
    if (!CheckModuleVersion(link_, Ref(), slot, kFeatureOsDownload, VersionReport::Shown,
                            choices_.currentChannel))
        return;
    target_ = OsTargetFor(slot, choices_.currentChannel);

    PrepareFileDialog(files_, Ref(), FileKind::Os);
    std::string path;
    AskOpenFileName(link_.shell, files_, Ref(), path);
    if (path.empty() || !PathExists(path))
        return;

    char question[96];
    std::snprintf(question, sizeof question, os_text::kQuestion, slot);
    if (link_.shell.Message(Ref(), question, std::nullopt, platform::Icon::Question,
                            platform::Buttons::OkCancel) != platform::Answer::Ok)
        return;

    const OsDownloadOutcome outcome = DownloadOs(link_, Ref(), target_, path);
    // The module writes its flash after anything it was sent, also after a
    // failed transfer; a file that could not be read sent nothing.
    if (OsDownloadRan(outcome))
        RunWaitingDialog(gui_, this);
}

int RunOsDownloadDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                        OnlineChoices& choices, FileDialogDescription& files, QWidget* owner) {
    OsDownloadDialog dialog(shell, link, doc, choices, files, owner);
    return shell.RunModal(dialog);
}

int RunWaitingDialog(qt::GuiShell& shell, QWidget* owner) {
    CWaitingDlg dialog(owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
