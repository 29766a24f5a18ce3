#pragma once

// The frame monitor (template 430, "Frame Monitor"): polls one module
// channel every 20 ms for the frames it sends and receives, lists them in a
// virtual list coloured by direction, shows the bytes of the selected row
// and saves the rows as CSV or as a pcapng capture.
//
// With a document whose frames are defined, a Frame column names the frame
// each row is and the detail pane says which, or where the nearest failed.
// Ctrl+F goes to the find field; Enter there, F3 or Find Next selects the
// next shown row holding the bytes (hex "02 41" or text "\"AB\""), wrapping
// around. The direction filter hides rows from the list only: the store,
// File Save and Save Capture keep every row.
//
// From Start the list follows the newest row until the user picks another
// row or scrolls away from the end; picking the last row or scrolling back
// to the end follows again (a selected last row moves on with each new one). The row-count
// label says "following" or "paused scrolling".
//
// States: stopped (timer off), polling (running, timer on), paused (running,
// timer off). Start always begins a new collection; Stop keeps it.
//
// With "Reconnect" ticked (and a way to reconnect given), a lost line (no
// answer, or a hang-up) does not stop monitoring: the status label says
// "line lost at TIME; reconnecting", the connect sequence is tried again
// every second (every 5 s after ten tries), and "reconnected at TIME" when
// it worked; the rows stay, and a saved capture marks the gap. Meanwhile the
// main window hears nothing of the lost line; Stop, Close or unticking
// Reconnect gives up, and the main window then learns that the line is gone.
//
// Statistics... opens a view of the rows' statistics (velk-frame stats),
// refreshed at most four times a second while rows arrive.

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_dialogs.h"
#include "frames/frame_matcher.h"
#include "link/link_session.h"
#include "monitor/capture_stats.h"
#include "monitor/monitor_poll.h"
#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"
#include "monitor/ui/monitor_list_model.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

class QTreeView;
class QTextEdit;

namespace velk {

class CMonitorStatsDlg;

inline constexpr const char* kFrameMonitorTemplateName = "430";
// The statistics view is refreshed at most this often while rows arrive.
inline constexpr int kMonitorStatsRefreshMs = 250;
inline constexpr int kMonitorTimerId = 1124;
inline constexpr int kMonitorPollPeriodMs = 20;
// User message of the store-overflow notice (WM_USER + 352).
inline constexpr int kUmMonitorOverflow = 1376;
// Caption of the overflow notice, as the system writes it.
inline constexpr const char* kMonitorOverflowCaption = "알림";
// The application's name: the caption of the end-mark and time-out boxes.
inline constexpr const char* kMonitorMessageCaption = "Frame Editor";

class CDiagLocalFrmMonitorDlgVelk : public qt::TemplateDialog, public qt::UserMessageTarget {
    Q_OBJECT
  public:
    // overUsb: the connection runs over USB (a time-out is then not shown).
    CDiagLocalFrmMonitorDlgVelk(LinkSession& link, FileDialogDescription& fileDialog,
                                QWidget* parent, bool overUsb);
    ~CDiagLocalFrmMonitorDlgVelk() override;

    // Before the dialog runs: the slot (zero-based) and the channel code
    // (kMonitorChannel232 or kMonitorChannel422).
    void SetSlot(uint8_t slot);
    void SetChannel(uint8_t channelCode);
    // Before the dialog runs: the open document, whose frames name the rows
    // when it defines any. Its frames are of its own channel only.
    void SetDocument(const Image& document);
    // Before the dialog runs: how to connect again after a lost line (the
    // connect sequence on the current port; true when it worked). Without
    // it "Reconnect" is disabled.
    void SetReconnect(std::function<bool()> reconnect);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnUserMessage(int message) override;

    // The poll timer's tick. Ignored while the timer is off (paused,
    // stopped) and while an earlier tick is still being handled.
    void OnTimer();

    // The detail pane: the data of the selected row in the current rendering.
    void RefreshDetail();
    // The control states of the idle update.
    void UpdateControlStates();
    // The next shown row after the selected one whose bytes hold the find
    // field's pattern, wrapping around; says so when there is none.
    void FindNext();
    // The store row of the selected list row, -1 when none is selected.
    int SelectedStoreRow() const;

    bool Running() const { return running_; }
    bool Polling() const { return timer_.isActive(); }
    int ModuleVersion() const { return moduleVersion_; }
    const std::string& SlotText() const { return slotText_; }
    const std::string& ChannelText() const { return channelText_; }
    uint8_t ChannelCode() const { return channelCode_; }
    const MonitorRecordStore& Records() const { return records_; }
    ui::MonitorListModel& ListModel() { return model_; }
    QTreeView* List() const;
    QTextEdit* Details() const;
    const QTimer& Timer() const { return timer_; }
    const QTimer& ReconnectTimer() const { return reconnectTimer_; }
    bool Reconnecting() const { return reconnecting_; }
    const std::vector<CaptureGap>& Gaps() const { return gaps_; }
    const CaptureStats& Stats() const { return stats_; }
    // The statistics view, null until Statistics... was pressed.
    CMonitorStatsDlg* StatsView() const { return statsView_.get(); }
    // The reconnect timer's tick: one try of the connect sequence.
    void OnReconnectTimer();
    // The statistics refresh (its timer's tick).
    void RefreshStats();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;  // WM_KEYUP of the dialog
    void keyPressEvent(QKeyEvent* event) override;    // Enter in the find field

  private:
    void Start();
    void Stop();
    void Close();
    void Pause();
    void SetRendering(bool hex);
    void FileSave();
    void SaveCapture();
    void SizeColumns();
    void FocusFind();
    void FilterChanged();
    void SelectListRow(int row);
    // "3 rows", and while running whether the list follows the newest row.
    void UpdateRowCount();
    // The list follows the newest row while the last row is selected, or
    // while none is and the last row is in view (scrolled to the end).
    bool Following() const;
    bool LastRowSelected() const;
    bool HasSelection() const;
    // After the user scrolled or picked a row: follow while the last row
    // is selected, or none is and the view is at the end.
    void FollowFromView();
    void ScrollToNewest();
    // Rows are matched while they were collected on the document's channel.
    void UpdateFrameMatching();
    int RowsChannel() const;
    void ChannelChanged();
    void StartTimer();
    MonitorTarget Target() const;
    void Inform(const char* text, const char* caption);
    bool RidingOut() const;
    void BeginReconnect();
    // Reconnecting ends without the line: the main window hears of it.
    void GiveUpReconnect();
    void ShowStatistics();
    void StatsChanged();
    void ResetStats();

    LinkSession& link_;
    FileDialogDescription& fileDialog_;
    const bool overUsb_;

    uint8_t slotNumber_ = 0;
    std::string slotText_ = "00";
    uint8_t channelCode_ = kMonitorChannel232;
    std::string channelText_ = "55";
    int moduleVersion_ = -1;
    // The channel code the rows were collected on (at the last Start).
    uint8_t rowsChannelCode_ = kMonitorChannel232;
    MonitorRecordDecoder recordDecoder_ = DecodeDataOnly;
    bool running_ = false;
    bool pollGuard_ = false;
    int64_t dropped_ = 0;  // frames the decoder refused since Start
    // The list follows the newest row; set by Start and by the user's
    // scrolls and picks, not by the view's own layout.
    bool follow_ = true;
    // The list is being moved by the dialog, not by the user.
    bool scrolling_ = false;

    MonitorRecordStore records_;
    std::optional<FrameLayouts> layouts_;
    ui::MonitorListModel model_;
    QTimer timer_;

    CaptureStats stats_{-1};
    std::unique_ptr<CMonitorStatsDlg> statsView_;
    QTimer statsTimer_;

    std::function<bool()> reconnect_;
    QTimer reconnectTimer_;
    bool reconnecting_ = false;
    int reconnectFailures_ = 0;
    std::string lostAt_;
    std::vector<CaptureGap> gaps_;
    // The link's no-answer notice before this dialog took it.
    std::function<void(platform::WindowRef)> noAnswerBefore_;
    bool noAnswerTaken_ = false;
};

// Command 701 after MONITORGATE: the monitor on that slot and channel (232
// or 422; SetChannel is not called for another value), run modally, its
// rows named by the document's frames.
// reconnect: as SetReconnect.
int RunFrameMonitor(qt::GuiShell& gui, LinkSession& link, FileDialogDescription& fileDialog,
                    QWidget* owner, int slot, int channel, bool overUsb,
                    const Image* document = nullptr, std::function<bool()> reconnect = {});

}  // namespace velk
