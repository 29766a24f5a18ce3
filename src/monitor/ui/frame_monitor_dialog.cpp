/*
 * Runs the modal monitor window that collects frames from one module channel into a record store
 * and shows them through a list model. RunFrameMonitor hands over the slot, channel, document and
 * reconnect function before the dialog runs; OnInitDialog then fills the controls and reads the
 * module version. Start arms the poll timer, and OnTimer carries a polled record into the store,
 * the statistics, the list and the row label. The flags running_, reconnecting_, follow_ and
 * scrolling_ tie the timers, list signals and commands together. When the line is lost, a second
 * timer takes over from the poll timer until a try succeeds or Stop gives up.
 */
#include "monitor/ui/frame_monitor_dialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextEdit>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "frames/byte_pattern.h"
#include "link/transaction.h"
#include "monitor/line_recovery.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "monitor/pcapng.h"
#include "monitor/ui/monitor_stats_dialog.h"
#include "res/string_table.h"

namespace velk {

using namespace monitor_id;

namespace {

// These indices must match the order in which OnInitDialog adds the two entries to the channel
// list, because ChannelChanged turns the selected index back into a channel code.
constexpr int kChannelIndex232 = 0;
constexpr int kChannelIndex422 = 1;

// The direction filter's entries, in the order of DirectionFilter.
constexpr const char* kFilterEntries[] = {"All", "Transmitted", "Received"};

constexpr const char* kFindCaption = "Find";
constexpr const char* kSaveCaptureCaption = "Save Capture";

// Cuts spaces and tabs from both ends and keeps those inside. For "  02 41 " the first kept index
// is 2 and the last is 6, so 6 - 2 + 1 = 5 characters remain: "02 41". Text of blanks alone
// returns early, since substr would throw on a start of npos.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Turns the channel code used for polling into the channel number that documents and captures use.
// A code other than kMonitorChannel422 counts as the 232 channel.
int ChannelOfCode(uint8_t channelCode) {
    return channelCode == kMonitorChannel422 ? kChannel422 : kChannel232;
}

}  // namespace

// Sets up the timers and shortcuts but starts no timer; polling waits for Start. records_ is
// declared before model_ in the class, so the store already exists when the model is built on it.
CDiagLocalFrmMonitorDlgVelk::CDiagLocalFrmMonitorDlgVelk(LinkSession& link,
                                                         FileDialogDescription& fileDialog,
                                                         QWidget* parent, bool overUsb)
    : qt::TemplateDialog(kFrameMonitorTemplateName, parent),
      link_(link),
      fileDialog_(fileDialog),
      overUsb_(overUsb),
      model_(records_) {
    timer_.setInterval(kMonitorPollPeriodMs);
    timer_.setObjectName(QString::number(kMonitorTimerId));
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { FocusFind(); });
    auto* next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, [this] { FindNext(); });
    // Single shot, because the delay between tries changes with the number of failures:
    // OnReconnectTimer arms it again itself after a failed try.
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { OnReconnectTimer(); });
    statsTimer_.setSingleShot(true);
    statsTimer_.setInterval(kMonitorStatsRefreshMs);
    connect(&statsTimer_, &QTimer::timeout, this, [this] { RefreshStats(); });
}

// Gives the link its earlier notice back, since the one installed by OnInitDialog captures this
// dialog and must not outlive it.
CDiagLocalFrmMonitorDlgVelk::~CDiagLocalFrmMonitorDlgVelk() {
    if (noAnswerTaken_)
        link_.onNoAnswer = noAnswerBefore_;
    // The list is deleted after the members; while it goes, its scroll bar
    // and selection must not reach the row count of a model already gone.
    if (QTreeView* list = List()) {
        list->verticalScrollBar()->disconnect(this);
        if (QItemSelectionModel* selection = list->selectionModel())
            selection->disconnect(this);
    }
}

// Keeps the layouts in the dialog and gives the model a pointer into them, so layouts_ must not be
// replaced without telling the model again. Called before the dialog runs, SizeColumns has no
// effect yet because the list does not show model_; OnInitDialog calls it again.
void CDiagLocalFrmMonitorDlgVelk::SetDocument(const Image& document) {
    layouts_.emplace(document);
    model_.SetFrameLayouts(layouts_->HasFrames() ? &*layouts_ : nullptr);
    UpdateFrameMatching();
    SizeColumns();
}

void CDiagLocalFrmMonitorDlgVelk::SetReconnect(std::function<bool()> reconnect) {
    reconnect_ = std::move(reconnect);
}

namespace {

// The longest texts a column's cells can hold (the data and frame columns
// have no bound and keep their widths).
QStringList LongestCellTexts(int column) {
    QStringList texts;
    switch (column) {
        case kColumnDirection:
            for (uint16_t d : {0, 1})
                texts << QString::fromLatin1(MonitorDirectionText(d));
            break;
        case kColumnMode:
            for (uint16_t m = 0; m < 8; ++m)
                texts << QString::fromLatin1(MonitorModeText(m));
            break;
        case kColumnSize:
            texts << QString::number(MonitorRecord::kMaxData);
            break;
        case kColumnTime:
            // The time value does not matter here. The text only supplies the shape of a time
            // stamp, and NeededColumnWidth replaces its digits with the widest one.
            texts << QString::fromStdString(FormatTimeStamp(0));
            break;
        // Columns without a case give no texts, so NeededColumnWidth falls back to the width of
        // their header.
        default:
            break;
    }
    return texts;
}

// The width a column needs to show its header and every text it can hold
// whole, in the list's fonts and style.
int NeededColumnWidth(QTreeView* list, int column) {
    QHeaderView* header = list->header();
    int need = header->sectionSizeHint(column);
    const QFontMetrics fm = list->fontMetrics();
    // Room on both sides of a cell's text: the style's focus margin plus one pixel, twice. A focus
    // margin of 2 gives 2 * (2 + 1) = 6 pixels.
    const int margin =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // Time stamps take any digit: measure the widest.
    QChar widest = u'0';
    for (QChar d = u'0'; d <= u'9'; d = QChar(d.unicode() + 1))
        if (fm.horizontalAdvance(d) > fm.horizontalAdvance(widest))
            widest = d;
    // The text is taken by value because its digits are overwritten before it is measured. In a
    // font where 4 is the widest digit, "10:25" would be measured as "44:44", so no other digits
    // in that shape need more room.
    for (QString text : LongestCellTexts(column)) {
        for (QChar& ch : text)
            if (ch.isDigit())
                ch = widest;
        need = std::max(need, fm.horizontalAdvance(text) + margin);
    }
    return need;
}

}  // namespace

void CDiagLocalFrmMonitorDlgVelk::SizeColumns() {
    QTreeView* list = List();
    if (!list || list->model() != &model_)
        return;
    // The widths of the list as it was set up, widened where a header or a
    // cell's text would not show whole in this system's font.
    QHeaderView* header = list->header();
    // The set width is a lower limit: a column set to 60 that needs 72 gets 72, and one that needs
    // 40 stays at 60.
    for (int c = 0; c < kMonitorColumnCount; ++c)
        header->resizeSection(c, std::max(kMonitorColumnWidths[c], NeededColumnWidth(list, c)));
    if (model_.HasFrameColumn())
        header->resizeSection(kColumnFrame,
                              std::max(kFrameColumnWidth, NeededColumnWidth(list, kColumnFrame)));
}

// Sets the number and its hex text together, so that the slot that is polled and the text that
// SlotText returns cannot drift apart.
void CDiagLocalFrmMonitorDlgVelk::SetSlot(uint8_t slot) {
    slotNumber_ = slot;
    slotText_ = SlotHex(slot);
}

void CDiagLocalFrmMonitorDlgVelk::SetChannel(uint8_t channelCode) {
    channelCode_ = channelCode;
    channelText_ = MonitorChannelText(channelCode);
}

QTreeView* CDiagLocalFrmMonitorDlgVelk::List() const {
    return ItemAs<QTreeView>(kFrameList);
}

QTextEdit* CDiagLocalFrmMonitorDlgVelk::Details() const {
    return ItemAs<QTextEdit>(kDetails);
}

void CDiagLocalFrmMonitorDlgVelk::OnInitDialog() {
    // The list: a view on the virtual model, five left-aligned columns of
    // fixed widths, whole rows selected.
    if (QTreeView* list = List()) {
        // setModel does not delete the model it replaces. The old one is deleted here only if the
        // list is its parent, as one with another owner is not the dialog's to delete.
        QAbstractItemModel* placeholder = list->model();
        list->setModel(&model_);
        if (placeholder && placeholder->parent() == list)
            delete placeholder;
        list->setAllColumnsShowFocus(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setTextElideMode(Qt::ElideRight);
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setSectionsMovable(false);
        SizeColumns();
        // The selection is drawn as focused whichever control has the focus.
        QPalette p = list->palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
        list->setPalette(p);
        // Key events arrive at the list itself but mouse events at its viewport, so eventFilter
        // has to be installed on both.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        // Whether the list follows the newest row is the user's doing: a
        // scroll or a pick. The range also grows later than the rows (the
        // layout is deferred, a horizontal scroll bar takes a row's room),
        // and a following list goes with it.
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!scrolling_)
                FollowFromView();
            UpdateRowCount();
        });
        connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
            // Only a list without a selection is scrolled here. When the last row is selected,
            // OnTimer moves the selection on to the new row and scrolls with it.
            if (follow_ && !LastRowSelected() && !HasSelection())
                ScrollToNewest();
            UpdateRowCount();
        });
        // This connection has to follow setModel, because setModel gives the view a new selection
        // model and a connection to the earlier one would report nothing about these rows.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (!scrolling_)
                FollowFromView();
            UpdateRowCount();
        });
    }
    Check(kHex, true);
    Check(kAscii, false);
    model_.SetHexSelected(true);

    // A module that does not answer, or whose text gives no version, gets
    // the data-only decoder; nothing is reported.
    moduleVersion_ = ReadModuleVersion(link_, Ref(), slotNumber_).major;
    // The decoder is chosen once from the version read above, and Target passes it along with each
    // poll.
    recordDecoder_ = DecoderForVersion(moduleVersion_);
    model_.SetModuleVersion(moduleVersion_);

    ListReset(kChannel);
    ListAdd(kChannel, "RS-232C");
    ListAdd(kChannel, "RS-422");
    ListSelect(kChannel, channelCode_ == kMonitorChannel422 ? kChannelIndex422 : kChannelIndex232);

    char slot[8];
    std::snprintf(slot, sizeof slot, "%d", slotNumber_);
    SetItemText(kSlotNumber, slot);

    ListReset(kDirectionFilter);
    for (const char* entry : kFilterEntries)
        ListAdd(kDirectionFilter, entry);
    ListSelect(kDirectionFilter, 0);
    // No rows exist yet, so the channel chosen for the dialog stands in for theirs. This lets
    // UpdateFrameMatching decide before the first Start.
    rowsChannelCode_ = channelCode_;
    UpdateFrameMatching();
    UpdateRowCount();
    // Comes after the module version and the frame matching are set, since the new statistics are
    // built from both.
    ResetStats();

    // While a lost line is ridden out, the main window is not told of it.
    noAnswerBefore_ = link_.onNoAnswer;
    // A separate flag is needed because the earlier notice may itself be empty. The destructor
    // could not tell from noAnswerBefore_ alone whether it has something to put back.
    noAnswerTaken_ = true;
    link_.onNoAnswer = [this](platform::WindowRef owner) {
        if (RidingOut())
            return;
        if (noAnswerBefore_)
            noAnswerBefore_(owner);
    };
    UpdateControlStates();
}

// Handles a control's command and then refreshes the enabled states, as most commands can change
// whether the monitor runs. Cancel returns at once instead, because the dialog has already been
// ended.
void CDiagLocalFrmMonitorDlgVelk::OnCommand(int id, int code) {
    switch (id) {
        case qt::kIdOk:
            Start();
            break;
        case kStop:
            Stop();
            break;
        case qt::kIdCancel:
            Close();
            return;
        case kPause:
            Pause();
            break;
        case kHex:
        case kAscii:
            SetRendering(id == kHex);
            break;
        case kFileSave:
            FileSave();
            break;
        case kSaveCapture:
            SaveCapture();
            break;
        case kFindNext:
            FindNext();
            break;
        case kDirectionFilter:
            // The list control can send other codes too; only a changed selection should rebuild
            // the filter or set the channel.
            if (code == qt::kSelChange)
                FilterChanged();
            break;
        case kChannel:
            if (code == qt::kSelChange)
                ChannelChanged();
            break;
        case kReconnect:
            // Unticked while the line is down: monitoring ends as without it.
            if (!IsChecked(kReconnect) && reconnecting_)
                Stop();
            break;
        case kStatistics:
            ShowStatistics();
            break;
        default:
            break;
    }
    UpdateControlStates();
}

void CDiagLocalFrmMonitorDlgVelk::UpdateControlStates() {
    Enable(qt::kIdOk, !running_);
    Enable(kStop, running_);
    // Locked while running because Target reads the channel code at each poll. A change in mid-run
    // would mix rows of two channels under one rowsChannelCode_.
    Enable(kChannel, !running_);
    // Disabled while reconnecting: the poll timer is already off then, and unticking Pause would
    // start polling on the port that BeginReconnect closed.
    Enable(kPause, running_ && !reconnecting_);
    Enable(kReconnect, static_cast<bool>(reconnect_));
    Enable(kFileSave, !running_);
    Enable(kSaveCapture, !running_);
    Enable(qt::kIdCancel, true);
}

// Begins an empty collection: rows, dropped count, gaps and statistics all start again. The frame
// matching is updated before ResetStats, which reads it, and the timer starts last, when the state
// is complete.
void CDiagLocalFrmMonitorDlgVelk::Start() {
    // Enter reaches the default button's command even while it is disabled.
    if (running_)
        return;
    model_.Reset();
    if (QTextEdit* d = Details())
        d->clear();
    running_ = true;
    records_.Clear();
    dropped_ = 0;
    gaps_.clear();
    SetItemText(kLineStatus, "");
    model_.SyncRowCount();
    // Fixes the channel of the rows about to arrive. If the user picks RS-422 after stopping a run
    // on RS-232C, the rows kept from that run still count as 232.
    rowsChannelCode_ = channelCode_;
    follow_ = true;
    UpdateFrameMatching();
    UpdateRowCount();
    ResetStats();
    StartTimer();
}

// Ends polling but keeps the rows. running_ is cleared before GiveUpReconnect, so RidingOut is
// already false when the main window is told of the lost line. Pause is unticked so that the next
// Start does not show a tick while it polls.
void CDiagLocalFrmMonitorDlgVelk::Stop() {
    Check(kPause, false);
    running_ = false;
    timer_.stop();
    if (reconnecting_)
        GiveUpReconnect();
    UpdateRowCount();
}

void CDiagLocalFrmMonitorDlgVelk::Close() {
    Stop();
    EndDialog(0);
}

// Only switches the timer; running_ stays true, so Start, the channel and the save commands remain
// disabled during a pause.
void CDiagLocalFrmMonitorDlgVelk::Pause() {
    if (QTreeView* list = List())
        list->viewport()->update();
    if (!running_)
        return;
    if (IsChecked(kPause))
        timer_.stop();
    else
        StartTimer();
}

void CDiagLocalFrmMonitorDlgVelk::StartTimer() {
    timer_.start();
}

// Changes how the stored bytes are drawn, not the records. The list needs just a repaint, but the
// detail pane holds finished text and has to be built again.
void CDiagLocalFrmMonitorDlgVelk::SetRendering(bool hex) {
    model_.SetHexSelected(hex);
    if (QTreeView* list = List())
        list->viewport()->update();
    RefreshDetail();
}

void CDiagLocalFrmMonitorDlgVelk::ChannelChanged() {
    const int index = ListSelection(kChannel);
    SetChannel(index == kChannelIndex422 ? kMonitorChannel422 : kMonitorChannel232);
}

MonitorTarget CDiagLocalFrmMonitorDlgVelk::Target() const {
    return MonitorTarget{slotNumber_, channelCode_, recordDecoder_};
}

void CDiagLocalFrmMonitorDlgVelk::Inform(const char* text, const char* caption) {
    link_.shell.Message(Ref(), text, std::string(caption), platform::Icon::Information);
}

void CDiagLocalFrmMonitorDlgVelk::OnTimer() {
    // A tick of a stopped timer, or one that a message box's own loop
    // delivers while a poll is unfinished, is not ours to handle.
    if (!timer_.isActive() || pollGuard_)
        return;
    // Stays set through the message boxes below, and is cleared only once the outcome has been
    // dealt with.
    pollGuard_ = true;
    // Decided before the rows arrive: afterwards the last row is a new one.
    const bool follow = Following();
    const bool lastSelected = LastRowSelected();
    const PollResult r = PollMonitor(link_, Ref(), Target(), records_);
    if (r.stored) {
        // The record just stored is the last one in the store, so with 5 records it is read at
        // index 4.
        stats_.Add(records_.Get(records_.GetCount() - 1));
        StatsChanged();
        model_.SyncRowCount();
        if (follow) {
            // Marks the coming scroll or selection as the dialog's own. Without it the signal
            // handlers would run FollowFromView in the middle of the move and could switch
            // following off.
            scrolling_ = true;
            if (lastSelected)
                SelectListRow(model_.rowCount() - 1);
            else
                ScrollToNewest();
            scrolling_ = false;
        }
        UpdateRowCount();
    }
    // A refused frame has no row in the list, so the count in the row label is its only trace
    // there.
    if (r.dropped) {
        ++dropped_;
        UpdateRowCount();
    }
    switch (r.outcome) {
        case PollOutcome::Continue:
            break;
        case PollOutcome::EndedByModule:
            // The timer is stopped and the controls are updated before the box opens, so the
            // dialog behind it already shows the stopped state.
            Stop();
            UpdateControlStates();
            Inform(res::LoadString(res::str::kMonitorEnded), kMonitorMessageCaption);
            break;
        case PollOutcome::StoreFull:
            Stop();
            // This notice is sent as a user message and shown by OnUserMessage, rather than opened
            // here like the other boxes.
            link_.shell.PostUserMessage(Ref(), kUmMonitorOverflow);
            break;
        case PollOutcome::Failed:
            // RidingOut has to be asked before Stop, because Stop clears running_ and the answer
            // would then be no. The inner break leaves the whole switch, so a line being ridden
            // out is not stopped.
            if (IsLineLoss(r) && RidingOut()) {
                BeginReconnect();
                break;
            }
            Stop();
            UpdateControlStates();
            if (r.TimedOut() && !overUsb_)
                Inform(res::LoadString(res::str::kSerialTimeout), kMonitorMessageCaption);
            break;
    }
    pollGuard_ = false;
    UpdateControlStates();
}

// Holds while monitoring runs, a reconnect function was given and Reconnect is ticked. It does not
// look at reconnecting_, so a no-answer notice raised during the very poll that loses the line is
// already held back.
bool CDiagLocalFrmMonitorDlgVelk::RidingOut() const {
    return running_ && reconnect_ && IsChecked(kReconnect);
}

// Swaps the poll timer for the reconnect timer while running_ stays true, so the session and its
// rows go on. The time of the loss is kept for the status line and for the gap text.
void CDiagLocalFrmMonitorDlgVelk::BeginReconnect() {
    timer_.stop();
    reconnecting_ = true;
    reconnectFailures_ = 0;
    lostAt_ = ClockTimeText(std::time(nullptr));
    SetItemText(kLineStatus, LineLostText(lostAt_));
    // A hung-up line takes nothing more; a silent one is opened afresh too.
    if (CCommPort* port = link_.port.GetCurrentPort())
        port->ClosePort();
    reconnectTimer_.start(ReconnectDelayMs(0));
    UpdateControlStates();
}

// Makes one try. A failure raises the count and arms the timer again with the delay for that
// count; a success records the gap and resumes polling.
void CDiagLocalFrmMonitorDlgVelk::OnReconnectTimer() {
    if (!reconnecting_)
        return;
    if (!reconnect_ || !reconnect_()) {
        ++reconnectFailures_;
        // Checked again because the state may have changed during the try. If reconnecting_ was
        // cleared meanwhile, no further try is armed.
        if (reconnecting_)
            reconnectTimer_.start(ReconnectDelayMs(reconnectFailures_));
        return;
    }
    reconnecting_ = false;
    const std::string backAt = ClockTimeText(std::time(nullptr));
    SetItemText(kLineStatus, ReconnectedText(backAt));
    // The gap is placed by the number of records stored so far. With 12 records it gets position
    // 12, which is between the last record before the loss, index 11, and the first one after it.
    gaps_.push_back({records_.GetCount(), GapText(lostAt_, backAt)});
    stats_.MarkGap();
    StatsChanged();
    if (running_)
        StartTimer();
    UpdateControlStates();
}

void CDiagLocalFrmMonitorDlgVelk::GiveUpReconnect() {
    reconnectTimer_.stop();
    reconnecting_ = false;
    SetItemText(kLineStatus, kCaptureGapPrefix + lostAt_ + "; not reconnected");
    // The port was closed for the tries: the connection is gone, and the main
    // window hears of it as of any line that hung up.
    link_.lineLost = true;
    // Calls the earlier notice directly instead of going through link_.onNoAnswer, whose
    // replacement would first ask RidingOut.
    if (noAnswerBefore_)
        noAnswerBefore_(Ref());
}

// Starts empty statistics for the current module version. They get the frame layouts only while
// the rows' channel matches the document's, so call UpdateFrameMatching first.
void CDiagLocalFrmMonitorDlgVelk::ResetStats() {
    stats_ =
        CaptureStats(moduleVersion_, model_.FrameMatching() && layouts_ ? &*layouts_ : nullptr);
    StatsChanged();
}

// Gathers changes into one refresh. A change at 0 ms starts the timer, changes at 20 and 40 ms
// find it active and do nothing more, and the refresh at 250 ms shows all three.
void CDiagLocalFrmMonitorDlgVelk::StatsChanged() {
    // A refresh at most every kMonitorStatsRefreshMs, only while it is shown.
    if (statsView_ && statsView_->isVisible() && !statsTimer_.isActive())
        statsTimer_.start();
}

void CDiagLocalFrmMonitorDlgVelk::RefreshStats() {
    // Visibility is tested again because the view may have been closed while the timer was
    // running.
    if (statsView_ && statsView_->isVisible())
        statsView_->Show(stats_);
}

void CDiagLocalFrmMonitorDlgVelk::ShowStatistics() {
    // Created on first use and then kept. The view is also a child of this dialog, but statsView_
    // is destroyed before the base class deletes its children, so it is deleted only once.
    if (!statsView_)
        statsView_ = std::make_unique<CMonitorStatsDlg>(this);
    statsView_->BeginModal();
    statsView_->ShowModeless();
    statsView_->Show(stats_);
    statsView_->raise();
}

void CDiagLocalFrmMonitorDlgVelk::OnUserMessage(int message) {
    if (message != kUmMonitorOverflow)
        return;
    raise();
    activateWindow();
    Inform(res::LoadString(res::str::kMonitorOverflow), kMonitorOverflowCaption);
}

// Builds the pane from the stored record, not from the list's text. It clears first, so that
// without a selected row the pane is left empty instead of showing an earlier record.
void CDiagLocalFrmMonitorDlgVelk::RefreshDetail() {
    QTextEdit* details = Details();
    QTreeView* list = List();
    if (!details || !list)
        return;
    details->clear();
    const int row = SelectedStoreRow();
    if (row < 0)
        return;
    const MonitorRecord record = records_.Get(row);
    std::string text = FormatRecordData(record, model_.HexSelected());
    if (model_.HasFrameColumn()) {
        text += "\n";
        if (model_.FrameMatching()) {
            text += FrameMatchDetail(layouts_->Document(), model_.MatchOfStoreRow(row));
        } else {
            // The document has frames but the rows came from its other channel, so both channels
            // are named, as in "channel 422, not 232".
            text += "no frame: the document holds the frames of channel " +
                    std::to_string(layouts_->Document().U16(doc::kChannel)) + ", not " +
                    std::to_string(RowsChannel());
        }
    }
    // Latin-1 turns each byte into one character, so a byte above 0x7F stays visible by itself and
    // is not joined with its neighbours as UTF-8.
    details->setPlainText(QString::fromLatin1(text));
}

int CDiagLocalFrmMonitorDlgVelk::SelectedStoreRow() const {
    QTreeView* list = List();
    if (!list || !list->selectionModel())
        return -1;
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // List rows and store rows differ once a direction filter hides some. If the first two records
    // are hidden, list row 0 is store row 2.
    return model_.StoreRow(rows.first().row());
}

int CDiagLocalFrmMonitorDlgVelk::RowsChannel() const {
    return ChannelOfCode(rowsChannelCode_);
}

// Has to be called again after layouts_ or rowsChannelCode_ changes, since the model keeps the
// result rather than working it out.
void CDiagLocalFrmMonitorDlgVelk::UpdateFrameMatching() {
    model_.SetFrameMatching(layouts_ && layouts_->Document().U16(doc::kChannel) == RowsChannel());
}

bool CDiagLocalFrmMonitorDlgVelk::LastRowSelected() const {
    const int rows = model_.rowCount();
    QTreeView* list = List();
    if (rows == 0 || !list || !list->selectionModel())
        return false;
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    return !selected.isEmpty() && selected.first().row() == rows - 1;
}

bool CDiagLocalFrmMonitorDlgVelk::Following() const {
    // An empty list counts as followed, so the first row to arrive is scrolled into view.
    return follow_ || model_.rowCount() == 0;
}

bool CDiagLocalFrmMonitorDlgVelk::HasSelection() const {
    QTreeView* list = List();
    return list && list->selectionModel() && list->selectionModel()->hasSelection();
}

void CDiagLocalFrmMonitorDlgVelk::FollowFromView() {
    QTreeView* list = List();
    if (!list)
        return;
    if (LastRowSelected()) {
        follow_ = true;
    } else if (HasSelection()) {
        // A row the user picked stays where it is.
        follow_ = false;
    } else {
        const QScrollBar* bar = list->verticalScrollBar();
        // When the rows fit the view, value and maximum are both 0, so the list follows. Scrolled
        // to 40 of 50 it does not, and back at 50 it does again.
        follow_ = bar->value() >= bar->maximum();
    }
}

void CDiagLocalFrmMonitorDlgVelk::ScrollToNewest() {
    QTreeView* list = List();
    if (!list)
        return;
    // The earlier value is put back rather than false, because OnTimer calls this with scrolling_
    // already set and relies on it staying set until it is done.
    const bool was = scrolling_;
    scrolling_ = true;
    list->scrollToBottom();
    scrolling_ = was;
}

void CDiagLocalFrmMonitorDlgVelk::UpdateRowCount() {
    std::string text = model_.RowCountText().toStdString();
    if (running_)
        text += Following() ? ", following" : ", paused scrolling";
    if (dropped_ > 0)
        text += "; " + DroppedFramesText(dropped_);
    SetItemText(kRowCount, text);
}

// A negative row clears the selection. RefreshDetail is called here because a selection made by
// the code brings no key or click for the event handlers to react to.
void CDiagLocalFrmMonitorDlgVelk::SelectListRow(int row) {
    QTreeView* list = List();
    if (!list)
        return;
    if (row < 0) {
        list->clearSelection();
        list->setCurrentIndex({});
    } else {
        const QModelIndex index = model_.index(row, 0);
        list->setCurrentIndex(index);
        list->scrollTo(index);
    }
    RefreshDetail();
}

void CDiagLocalFrmMonitorDlgVelk::FilterChanged() {
    // Read as a store row before the filter changes, because the list rows are renumbered by it.
    // Store row 7 may be list row 7 under All but list row 3 under Received.
    const int selected = SelectedStoreRow();
    const int index = ListSelection(kDirectionFilter);
    model_.SetDirectionFilter(index == 1   ? ui::DirectionFilter::Transmitted
                              : index == 2 ? ui::DirectionFilter::Received
                                           : ui::DirectionFilter::All);
    // The selected row stays selected while it is shown.
    SelectListRow(selected < 0 ? -1 : model_.ListRow(selected));
    UpdateRowCount();
}

void CDiagLocalFrmMonitorDlgVelk::FocusFind() {
    if (auto* edit = ItemAs<QLineEdit>(kFindText)) {
        edit->setFocus(Qt::ShortcutFocusReason);
        edit->selectAll();
    }
}

// Searches the shown rows only, going through the model to the store for the bytes. Text that
// cannot be parsed brings a hint and puts the focus back in the find field.
void CDiagLocalFrmMonitorDlgVelk::FindNext() {
    const std::string typed = GetItemText(kFindText);
    const std::optional<std::vector<uint8_t>> pattern = ParseBytePattern(typed);
    if (!pattern) {
        link_.shell.Message(Ref(),
                            "Type the bytes to find as hex pairs, as 02 41, or as text in "
                            "quotes, as \"AB\".",
                            std::string(kFindCaption), platform::Icon::Warning);
        FocusFind();
        return;
    }
    const int rows = model_.rowCount();
    QTreeView* list = List();
    const QModelIndexList selected =
        list && list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList{};
    const int from = selected.isEmpty() ? 0 : selected.first().row() + 1;
    for (int i = 0; i < rows; ++i) {
        // Wraps around and reaches the selected row last. With 5 rows and row 3 selected, from is
        // 4 and the order is 4, 0, 1, 2, 3. With no rows the loop does not run, so there is no
        // division by zero.
        const int row = (from + i) % rows;
        const MonitorRecord record = records_.Get(model_.StoreRow(row));
        if (ContainsBytes(record.Data(), record.RenderedLength(), *pattern)) {
            SelectListRow(row);
            return;
        }
    }
    // The wording tells the user that hidden rows were not searched, so a match may still exist
    // under another filter.
    const bool filtered = model_.Filter() != ui::DirectionFilter::All;
    link_.shell.Message(
        Ref(),
        std::string(filtered ? "No shown row holds " : "No row holds ") + Trimmed(typed) + ".",
        std::string(kFindCaption), platform::Icon::Information);
}

// Only watches: the event is passed on to the base class, so the list still handles its keys and
// clicks as usual.
bool CDiagLocalFrmMonitorDlgVelk::eventFilter(QObject* watched, QEvent* event) {
    QTreeView* list = List();
    // The list's key-down notification (the selection has not moved yet; its
    // key release reaches the dialog, keyReleaseEvent, after it has), or a
    // click (the press has already set the selection).
    if (list && ((watched == list && event->type() == QEvent::KeyPress) ||
                 (watched == list->viewport() && event->type() == QEvent::MouseButtonRelease)))
        RefreshDetail();
    return qt::TemplateDialog::eventFilter(watched, event);
}

void CDiagLocalFrmMonitorDlgVelk::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // tested.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* find = Item(kFindText);
    // Enter in the find field finds; it must not reach Start, which would
    // empty the list being searched.
    if (enter && find && focusWidget() == find) {
        event->accept();
        FindNext();
        return;
    }
    qt::TemplateDialog::keyPressEvent(event);
}

void CDiagLocalFrmMonitorDlgVelk::keyReleaseEvent(QKeyEvent* event) {
    RefreshDetail();
    qt::TemplateDialog::keyReleaseEvent(event);
}

// Saves the whole store, including rows the filter hides, with the bytes written for the current
// hex or ASCII choice. It stops quietly when there is nothing to save or no name is chosen.
void CDiagLocalFrmMonitorDlgVelk::FileSave() {
    if (!CheckMonitorRowsToSave(link_.shell, Ref(), records_))
        return;
    PrepareFileDialog(fileDialog_, Ref(), FileKind::MonitorCsv);
    std::string name = res::LoadString(res::str::kFrameMonitor);
    if (!AskSaveFileName(link_.shell, fileDialog_, Ref(), name))
        return;
    SaveMonitorCsv(link_.shell, Ref(), name, records_, moduleVersion_, model_.HexSelected());
}

void CDiagLocalFrmMonitorDlgVelk::SaveCapture() {
    if (!CheckMonitorRowsToSave(link_.shell, Ref(), records_))
        return;
    PrepareFileDialog(fileDialog_, Ref(), FileKind::MonitorCapture);
    std::string name = res::LoadString(res::str::kFrameMonitor);
    if (!AskSaveFileName(link_.shell, fileDialog_, Ref(), name))
        return;
    // Takes the channel the rows were collected on, not the one now selected, which the user may
    // have changed since Stop.
    const CaptureSource source{slotNumber_, RowsChannel(), moduleVersion_};
    std::string reason;
    if (!WritePcapng(name, records_, source, &reason, gaps_))
        link_.shell.Message(Ref(), CaptureWriteFailedText(name, reason),
                            std::string(kSaveCaptureCaption), platform::Icon::Warning);
}

// Sets everything up before RunModal, because OnInitDialog uses the slot to read the module
// version and the channel for its first selection.
int RunFrameMonitor(qt::GuiShell& gui, LinkSession& link, FileDialogDescription& fileDialog,
                    QWidget* owner, int slot, int channel, bool overUsb, const Image* document,
                    std::function<bool()> reconnect) {
    CDiagLocalFrmMonitorDlgVelk dialog(link, fileDialog, owner, overUsb);
    dialog.SetReconnect(std::move(reconnect));
    if (document)
        dialog.SetDocument(*document);
    // Keeps the low eight bits, so 3 stays 3 and 256 becomes 0.
    dialog.SetSlot(static_cast<uint8_t>(slot & 0xFF));
    // Another channel value calls neither setter, and the dialog keeps its initial code,
    // kMonitorChannel232.
    if (channel == kChannel232)
        dialog.SetChannel(kMonitorChannel232);
    else if (channel == kChannel422)
        dialog.SetChannel(kMonitorChannel422);
    return gui.RunModal(dialog);
}

}  // namespace velk
