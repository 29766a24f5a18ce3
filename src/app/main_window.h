#pragma once

// The main window: the panel of template "FrEditor" at its fixed size, the
// menu FrEditorMenu, the keys of FrEditorAcc, and the one dispatch of every
// command.

#include <QMainWindow>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

class QMenu;
class QDragEnterEvent;
class QDropEvent;

namespace velk {

// User message the window posts itself on creation; the initialisation runs
// when it arrives, after the controls exist.
inline constexpr int kUmDeferredInit = 1174;

inline constexpr const char* kCaptionBase = "Frame Editor";

class MainWindow : public QMainWindow, public qt::UserMessageTarget {
    Q_OBJECT
  public:
    MainWindow(AppState& state, qt::GuiShell& gui);
    ~MainWindow() override;

    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }
    qt::TemplateForm& Panel() { return *panel_; }
    bool Initialised() const { return initialised_; }

    // Every command: menu items (code 0), keys (code 1), control
    // notifications (the control's id and code).
    void OnCommand(int id, int code);
    void OnUserMessage(int message) override;

    // Opens a frame file as File > Open does with that name chosen (the
    // save question first); used by Recent Files and a dropped file. A name
    // that is gone is said and leaves Recent Files.
    void OpenNamed(const std::string& path);
    QMenu* RecentFilesMenu() const { return recentMenu_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    enum class Purpose { New, Open, Close };

    void DeferredInit();
    bool SaveBeforeDiscard(Purpose purpose);
    void UpdateCaption();
    void InstallMenu();
    void InstallKeys();

    void New();
    void Open();
    void Save();
    void SaveAs();
    void CheckFrames();
    void Read();
    void Write();
    void Verify();
    void OsDownload();
    void Monitor();
    void About();
    void EditFrame();
    void DeleteFrame();
    void FocusCycle();
    void EndSequence();
    // The document's file joins Recent Files (after it was read or written).
    void Remember();
    void RefreshRecentFiles();

    AppState& state_;
    qt::GuiShell& gui_;
    qt::TemplateForm* panel_ = nullptr;
    bool initialised_ = false;
    bool keysInstalled_ = false;
    bool ended_ = false;
    QMenu* recentMenu_ = nullptr;
    // What the session did when a peer did not answer before this window
    // added its line-lost notice.
    std::function<void(platform::WindowRef)> noAnswerBefore_;
};

}  // namespace velk
