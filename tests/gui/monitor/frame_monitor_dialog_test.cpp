// The frame monitor driven as a user would, offscreen, against the in-process
// simulated PLC on a fake clock; the timer's ticks are delivered by hand.

#include "monitor/ui/frame_monitor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "gui/app/main_window_fixture.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "monitor/pcapng.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "sim/in_process_port.h"
#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using namespace monitor_id;
using sim::Fault;
using sim::FaultKind;
using sim::MonitoredFrame;
using sim::RequestKind;

// Config() fits modules in these two slots. A test that opens the dialog on the old slot has to
// queue its frames for that slot as well, because Queue() defaults to the new one.
constexpr int kNewSlot = 0;  // V3.1: the full record
constexpr int kOldSlot = 5;  // V2.0: data only

// Binary mode keeps the CR LF pairs and the final zero byte of a CSV as they were written. A file
// that cannot be opened reads as an empty string, so a comparison with the expected text fails
// without a separate check.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Frame n: header, one segment (a text constant, or an array of that many
// bytes when constant is empty), tail; direction 1 send, 2 receive.
void DefineFrame(Image& image, int n, const char* name, uint16_t direction, uint8_t header,
                 const std::string& constant, int arrayBytes, uint8_t tail) {
    // All edits are made on the record r and reach the image with the StoreTo at the end.
    FrameRecord r = FrameRecord::From(image, n);
    r.SetName(name);
    r.SetDirection(direction);
    HeadTailBytes h, t;
    // Both arrays are filled with the end marker before byte 0 is set, so header and tail each
    // hold one byte. For POLL that is 02 in front and 03 behind.
    h.fill(EndMarker);
    t.fill(EndMarker);
    h[0] = header;
    t[0] = tail;
    r.SetHeader(h);
    r.SetTail(t);
    // The copies below write no terminator, so the zeros set here are what follows the text. The
    // constant has to fit in kSegmentDataSize bytes.
    std::memset(r.SegmentData(0), 0, kSegmentDataSize);
    // An empty constant selects the array form. ANSW passes "" and 2 and so matches any two data
    // bytes, while POLL passes "AB" and 0, and its size of 2 comes from the constant itself.
    if (constant.empty()) {
        r.SetSegmentType(0, SegmentType::ArrayNone);
        std::memcpy(r.SegmentData(0), "RD1", 3);
        r.SetSegmentSize(0, static_cast<uint16_t>(arrayBytes));
    } else {
        r.SetSegmentType(0, SegmentType::ConstAscii);
        std::memcpy(r.SegmentData(0), constant.data(), constant.size());
        r.SetSegmentSize(0, static_cast<uint16_t>(constant.size()));
    }
    r.StoreTo(image, n);
}

// A document of channel 232: frame 2 POLL sends 02 'A' 'B' 03, frame 4 ANSW
// receives 06, two data bytes, 03.
Image PollDocument(int channel = kChannel232) {
    Image doc;
    ResetToDefaults(doc);
    // The stored channel decides which rows these frames may name. With 232, a row collected on
    // channel 422 stays without a frame name, so a test that monitors 422 has to pass kChannel422.
    doc.SetU16(doc::kChannel, static_cast<uint16_t>(channel));
    DefineFrame(doc, 2, "POLL", 1, 0x02, "AB", 0, 0x03);
    DefineFrame(doc, 4, "ANSW", 2, 0x06, "", 2, 0x03);
    return doc;
}

// A poll runs along one chain: the dialog asks through link, link sends through the in-process
// port, and the port hands the request to plc, whose monitor queue Queue() fills. Tests press
// buttons with OnCommand() and call OnTimer() once for each poll they want, then read the list
// model, the detail pane and what shell recorded.
class FrameMonitorTest : public ::testing::Test {
  protected:
    FrameMonitorTest() : plc(Config()) {
        // The simulator's monitor, the port and link share one fake clock, so a reply timeout
        // passes in fake time and can be measured without waiting.
        plc.Monitor().SetClock(&clock);
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        // The pointer is taken before link.port becomes the owner. Tests use it to read the
        // requests in port->sent.
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
        link.OpenPort();
    }

    // Static because the constructor needs it for the initialiser of plc, and because the traffic
    // test builds a second simulator from the same modules. The dialog reports these version texts
    // as the numbers 3 and 2.
    static sim::PlcConfig Config() {
        sim::PlcConfig c;
        c.modules = {{kNewSlot, "V3.1"}, {kOldSlot, "V2.0"}};
        return c;
    }

    // A dialog as command 701 makes it, initialised but not run.
    std::unique_ptr<CDiagLocalFrmMonitorDlgVelk> Open(int slot = kNewSlot,
                                                      uint8_t channel = kMonitorChannel232,
                                                      bool overUsb = false) {
        auto d = std::make_unique<CDiagLocalFrmMonitorDlgVelk>(link, fileDialog, nullptr, overUsb);
        // Slot and channel are set before Initialise(), so that the controls show them from the
        // start. When Open() returns, the module's version has been asked for, so a fault meant
        // for that query must be added before the call.
        d->SetSlot(static_cast<uint8_t>(slot));
        d->SetChannel(channel);
        d->Initialise();
        return d;
    }

    // Direction 1 is a frame the module sent and 0 one it received, unlike the 1 and 2 of
    // DefineFrame(). The channel is the plain number 232 or 422, while Open() takes the dialog's
    // kMonitorChannel codes.
    void Queue(uint16_t direction, std::vector<uint8_t> data, int slot = kNewSlot,
               int channel = 232) {
        plc.QueueMonitorFrame(slot, channel, MonitoredFrame{direction, 4, std::move(data), 0});
    }

    // The enabled state of Start, Stop, channel, Pause, File Save, Close.
    static std::vector<bool> States(const CDiagLocalFrmMonitorDlgVelk& d) {
        std::vector<bool> s;
        // The standard OK and Cancel ids belong to Start and Close. Tests therefore start a
        // collection with kIdOk, and the Enter key can reach Start.
        for (int id : {qt::kIdOk, kStop, kChannel, kPause, kFileSave, qt::kIdCancel})
            s.push_back(d.IsEnabled(id));
        return s;
    }

    // The text comes from the model, not from the painted list, so it shows what the model cuts or
    // leaves empty. The row counts listed rows, which differ from store rows while a direction
    // filter is on.
    static std::string Cell(CDiagLocalFrmMonitorDlgVelk& d, int row, int column,
                            int role = Qt::DisplayRole) {
        return d.ListModel().data(d.ListModel().index(row, column), role).toString().toStdString();
    }
    static std::string Details(const CDiagLocalFrmMonitorDlgVelk& d) {
        return d.Details()->toPlainText().toStdString();
    }
    // This moves the selection but not the detail pane, which follows a key release, a mouse click
    // or a call of RefreshDetail(). Tests that read the pane after this helper make that call
    // themselves.
    static void SelectRow(CDiagLocalFrmMonitorDlgVelk& d, int row) {
        d.List()->setCurrentIndex(d.ListModel().index(row, 0));
    }

    platform::FakeClock clock;
    // The shell records message boxes, posted messages and file dialogs instead of showing them. A
    // name pushed to fileNames answers the next file dialog, and with none waiting the dialog
    // counts as cancelled.
    ScriptedGuiShell shell;
    LinkSession link{shell, clock};
    FileDialogDescription fileDialog;
    TempDir dir;
    sim::PlcSimulator plc;
    sim::InProcessPort* port = nullptr;
};

TEST_F(FrameMonitorTest, OpensWithTheTemplateChoiceAndTheModuleVersion) {
    struct Case {
        int slot;
        uint8_t channel;
        bool versionLost;
        int version;
        // The third case loses the version query on a module that has a version. The version then
        // reads -1, and the slot and the channel choice still have to be right.
        int comboIndex;
    } cases[] = {
        {kNewSlot, kMonitorChannel232, false, 3, 0},
        {kOldSlot, kMonitorChannel422, false, 2, 1},
        {kNewSlot, kMonitorChannel422, true, -1, 1},
    };
    for (const Case& c : cases) {
        if (c.versionLost)
            plc.AddFault(Fault{FaultKind::NoReply, RequestKind::ModuleVersion});
        // The clock is read before Open() because the version query runs inside it. The later
        // comparison works in both directions: a lost reply costs at least kReplyTimeoutMs, and an
        // answered query costs less.
        const int64_t before = clock.NowMs();
        auto d = Open(c.slot, c.channel);
        EXPECT_EQ(d->windowTitle().toStdString(), "Frame Monitor");
        EXPECT_EQ(d->Template().name, std::string("430"));
        EXPECT_EQ(d->ModuleVersion(), c.version) << c.slot;
        EXPECT_EQ(d->ListModel().ModuleVersion(), c.version);
        EXPECT_EQ(d->GetItemText(kSlotNumber), std::to_string(c.slot));
        EXPECT_EQ(d->ListCount(kChannel), 2);
        EXPECT_EQ(d->ListText(kChannel, 0), "RS-232C");
        EXPECT_EQ(d->ListText(kChannel, 1), "RS-422");
        EXPECT_EQ(d->ListSelection(kChannel), c.comboIndex);
        EXPECT_TRUE(d->IsChecked(kHex));
        EXPECT_FALSE(d->IsChecked(kAscii));
        EXPECT_FALSE(d->IsShown(kBaseNumber));
        EXPECT_EQ(States(*d), (std::vector<bool>{true, false, true, false, true, true}));
        EXPECT_EQ(d->ListModel().rowCount(), 0);
        EXPECT_EQ(c.versionLost, clock.NowMs() - before >= kReplyTimeoutMs);
        EXPECT_TRUE(shell.boxes.empty()) << "a failed version query is not reported";
    }
    // The columns as set up: headers, and the widths set up, wider where a
    // header or the longest text a column holds would not show whole in the
    // list's font (a large one makes every bounded column wider).
    const int widths[] = {40, 120, 40, 150, 200};
    const char* headers[] = {"Form", "Process Result", "Size", "Time", "Frame Editor"};
    // One list of texts for each column, in column order. The data column's list is empty because
    // its text has no fixed longest form.
    const std::vector<std::vector<QString>> longest = {{"Transmission", "Reception"},
                                                       {"Modebus Master", "Remote Modem"},
                                                       {"512"},
                                                       {"00:00:00:000"},
                                                       {}};
    // Zero points stands for the dialog's own font. At 24 points the set widths are too small, so
    // the second pass shows that the columns really are measured.
    for (const int points : {0, 24}) {
        SCOPED_TRACE(points);
        auto d = std::make_unique<CDiagLocalFrmMonitorDlgVelk>(link, fileDialog, nullptr, false);
        if (points) {
            // The font is changed before Initialise(), since the column widths are worked out
            // there from the list's font.
            QFont big = d->font();
            big.setPointSize(points);
            d->setFont(big);
        }
        d->Initialise();
        QTreeView* list = d->List();
        const QFontMetrics fm = list->fontMetrics();
        for (int c = 0; c < kMonitorColumnCount; ++c) {
            const int size = list->header()->sectionSize(c);
            EXPECT_GE(size, widths[c]) << c;
            EXPECT_EQ(d->ListModel().headerData(c, Qt::Horizontal).toString().toStdString(),
                      headers[c]);
            EXPECT_GE(size, list->header()->sectionSizeHint(c)) << headers[c];
            // The width must be greater than the text, not just equal, because a cell also needs
            // some room beside its text.
            for (const QString& text : longest[c])
                EXPECT_GT(size, fm.horizontalAdvance(text)) << text.toStdString();
            // The data column is left out of this check: with no longest text to fit, it need not
            // grow with the font.
            if (points && c < kColumnData) {
                EXPECT_GT(size, widths[c]) << "widened " << c;
            }
        }
        if (!points) {
            EXPECT_EQ(list->header()->sectionSize(kColumnData), 200) << "its header fits";
        }
    }
}

TEST_F(FrameMonitorTest, ControlStatesAndRequestsThroughStartPauseAndStop) {
    auto d = Open();
    const std::vector<bool> stopped{true, false, true, false, true, true};
    const std::vector<bool> running{false, true, false, true, false, true};
    // Runs that many ticks and returns how many requests they sent. The clock moves on by one poll
    // period after each tick, as it would between real ticks.
    auto polls = [&](int ticks) {
        const size_t before = port->sent.size();
        for (int i = 0; i < ticks; ++i) {
            d->OnTimer();
            clock.Advance(kMonitorPollPeriodMs);
        }
        return port->sent.size() - before;
    };

    EXPECT_EQ(polls(3), 0u) << "no request before Start";
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_TRUE(d->Running());
    EXPECT_TRUE(d->Polling());
    EXPECT_EQ(d->Timer().interval(), 20);
    EXPECT_EQ(States(*d), running);
    EXPECT_EQ(polls(5), 5u) << "an idle channel (NAK 0x68): one request a tick";
    EXPECT_TRUE(d->Running());

    // The frame waits in the simulator until the next poll. One tick sends one request and brings
    // one row.
    Queue(1, {0x41});
    EXPECT_EQ(polls(1), 1u);
    EXPECT_EQ(d->ListModel().rowCount(), 1);

    // Check() sets the box and OnCommand() delivers the click, so the two together play a user's
    // click. The box must be set first, since the handler is the same for pausing and resuming.
    d->Check(kPause, true);
    d->OnCommand(kPause, qt::kBnClicked);
    EXPECT_TRUE(d->Running());
    EXPECT_FALSE(d->Polling());
    EXPECT_EQ(States(*d), running) << "paused: Stop and Pause stay enabled";
    // This frame arrives during the pause and is not lost: it stays queued in the simulator and
    // becomes the second row with the first poll after the pause.
    Queue(0, {0x42});
    EXPECT_EQ(polls(5), 0u) << "no request while paused";

    d->Check(kPause, false);
    d->OnCommand(kPause, qt::kBnClicked);
    EXPECT_TRUE(d->Polling());
    EXPECT_EQ(polls(1), 1u);
    EXPECT_EQ(d->ListModel().rowCount(), 2);

    // Stop is pressed while Pause is still ticked. Pause must be cleared then, or the next Start
    // would begin with a ticked box.
    d->Check(kPause, true);
    d->OnCommand(kPause, qt::kBnClicked);
    d->OnCommand(kStop, qt::kBnClicked);
    EXPECT_FALSE(d->IsChecked(kPause)) << "Stop while paused unticks Pause";
    EXPECT_FALSE(d->Running());
    EXPECT_FALSE(d->Polling());
    EXPECT_EQ(States(*d), stopped);
    EXPECT_EQ(d->ListModel().rowCount(), 2) << "Stop keeps the rows";
    // Queued after Stop, so no poll fetches it now. The next collection finds it first, which is
    // why that collection's row 0 reads 43.
    Queue(1, {0x43});
    EXPECT_EQ(polls(3), 0u);

    // Start again begins a new collection.
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->ListModel().rowCount(), 0);
    EXPECT_EQ(d->Records().GetCount(), 0);
    EXPECT_EQ(polls(1), 1u);
    EXPECT_EQ(Cell(*d, 0, kColumnData), "43 ");
    // Enter while running reaches Start's command: it does not start anew.
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->ListModel().rowCount(), 1);

    // Close is pressed while a collection is running, so it has to end the polling as well as the
    // dialog.
    d->OnCommand(qt::kIdCancel, qt::kBnClicked);
    EXPECT_TRUE(d->HasEnded());
    EXPECT_FALSE(d->Polling());
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(FrameMonitorTest, TheChannelComboPicksTheChannelOfTheRequests) {
    auto d = Open();
    // Choosing an entry takes two steps: ListSelect() moves the combo and the kSelChange command
    // tells the dialog, which then takes over the new channel code.
    d->ListSelect(kChannel, 1);
    d->OnCommand(kChannel, qt::kSelChange);
    EXPECT_EQ(d->ChannelCode(), kMonitorChannel422);
    EXPECT_EQ(d->ChannelText(), "66");
    // The frame waits on channel 422, so the row below appears only if the request names that
    // channel.
    Queue(1, {0x01, 0x02}, kNewSlot, 422);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    ASSERT_EQ(d->ListModel().rowCount(), 1);
    const std::string sent(port->sent.back().begin(), port->sent.back().end());
    // The comparison skips the first byte of the request. The part compared ends in 66, the
    // channel text checked above.
    EXPECT_EQ(sent.substr(1, 6), "z40066");
}

TEST_F(FrameMonitorTest, RowsAreColouredByDirectionAndFollowTheLastRow) {
    auto d = Open();
    d->show();
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    for (int i = 0; i < 40; ++i) {
        // The comparison gives 1 for even numbers, so rows 0, 2, 4 and so on are sent frames in
        // blue and the odd rows are received ones in red. Rows 0 and 1 cover both colours.
        Queue(static_cast<uint16_t>(i % 2 == 0), {static_cast<uint8_t>(i)});
        d->OnTimer();
    }
    ASSERT_EQ(d->ListModel().rowCount(), 40);
    const QColor blue(0, 0, 255), red(255, 0, 0);
    for (int column = 0; column < kMonitorColumnCount; ++column) {
        EXPECT_EQ(d->ListModel()
                      .data(d->ListModel().index(0, column), Qt::ForegroundRole)
                      .value<QColor>(),
                  blue);
        EXPECT_EQ(d->ListModel()
                      .data(d->ListModel().index(1, column), Qt::ForegroundRole)
                      .value<QColor>(),
                  red);
    }
    EXPECT_EQ(Cell(*d, 0, kColumnDirection), "Transmission");
    EXPECT_EQ(Cell(*d, 1, kColumnDirection), "Reception");
    EXPECT_EQ(Cell(*d, 0, kColumnMode), "Modebus Master");
    // The last row was scrolled into view.
    QCoreApplication::processEvents();
    const QRect last = d->List()->visualRect(d->ListModel().index(39, 0));
    // The row's centre is tested instead of its whole rectangle, because a row can be wider than
    // the view.
    EXPECT_TRUE(d->List()->viewport()->rect().contains(last.center()));
}

// The same three bytes are read in both renderings. In ASCII, control bytes appear by name, so 02
// 41 03 becomes STX A ETX, and each item keeps its trailing space.
TEST_F(FrameMonitorTest, HexAndAsciiReRenderTheDataColumnAndTheDetailPane) {
    auto d = Open();
    Queue(1, {0x02, 0x41, 0x03});
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    SelectRow(*d, 0);
    d->RefreshDetail();
    EXPECT_EQ(Cell(*d, 0, kColumnData), "02 41 03 ");
    EXPECT_EQ(Details(*d), "02 41 03 ");

    // Check() on one button does not clear the other, so the test sets both before it sends the
    // click.
    d->Check(kHex, false);
    d->Check(kAscii, true);
    d->OnCommand(kAscii, qt::kBnClicked);
    EXPECT_EQ(Cell(*d, 0, kColumnData), "STX A ETX ");
    // No RefreshDetail() comes before this check: the click on the rendering button has to renew
    // the pane itself.
    EXPECT_EQ(Details(*d), "STX A ETX ");
    EXPECT_EQ(Cell(*d, 0, kColumnSize), "3") << "other columns keep their text";

    d->Check(kAscii, false);
    d->Check(kHex, true);
    d->OnCommand(kHex, qt::kBnClicked);
    EXPECT_EQ(Cell(*d, 0, kColumnData), "02 41 03 ");
    EXPECT_EQ(Details(*d), "02 41 03 ");

    // Without a selected row the pane is empty.
    d->List()->clearSelection();
    d->RefreshDetail();
    EXPECT_EQ(Details(*d), "");
}

// One frame of 512 bytes is followed to the three places that show it: the list cell, the detail
// pane and the CSV. The hex text takes three characters a byte, 1536 in all, and the list alone
// shortens it.
TEST_F(FrameMonitorTest, ALongFrameIsCutInTheListOnlyAndItsColourStays) {
    auto d = Open();
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    Queue(1, data);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    ASSERT_EQ(d->ListModel().rowCount(), 1);
    const MonitorRecord row = d->Records().Get(0);
    // The expected text is built from the stored record with the same version and rendering the
    // dialog uses, 3 and hex.
    const std::string whole = GetCellText(row, kColumnData, 3, true);
    ASSERT_EQ(whole.size(), 3u * 512);
    // The cut falls in the middle of a byte: 259 characters are 86 whole bytes of three characters
    // and the first digit of the next.
    EXPECT_EQ(Cell(*d, 0, kColumnData), whole.substr(0, 259)) << "a list cell holds 259";
    EXPECT_EQ(d->ListModel()
                  .data(d->ListModel().index(0, kColumnData), Qt::ForegroundRole)
                  .value<QColor>(),
              QColor(0, 0, 255));
    SelectRow(*d, 0);
    d->RefreshDetail();
    EXPECT_EQ(Details(*d), whole);
    const std::vector<uint8_t> csv = BuildMonitorCsv(d->Records(), 3, true);
    EXPECT_NE(std::string(csv.begin(), csv.end()).find(whole), std::string::npos);
}

TEST_F(FrameMonitorTest, ArrowKeysAndClicksShowTheRowJustSelected) {
    auto d = Open();
    d->show();
    // Each frame is one byte that differs from the others, so the pane's text tells which row it
    // shows.
    for (uint8_t b : {0xA0, 0xA1, 0xA2, 0xA3})
        Queue(1, {b});
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    for (int i = 0; i < 4; ++i)
        d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    ASSERT_EQ(d->ListModel().rowCount(), 4);
    QTreeView* list = d->List();
    // The list needs the focus for the keys, and a known starting row for the selection to move
    // from.
    list->setFocus();
    SelectRow(*d, 0);
    d->RefreshDetail();
    ASSERT_EQ(Details(*d), "A0 ");

    // The press moves the selection; the pane follows on the release.
    QTest::keyPress(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(Details(*d), "A0 ") << "the key-down refresh comes before the move";
    QTest::keyRelease(list, Qt::Key_Down);
    EXPECT_EQ(Details(*d), "A1 ");
    // A key click is a press and a release, so here the pane already shows the new row.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Details(*d), "A2 ");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Details(*d), "A1 ");

    const QRect row3 = list->visualRect(d->ListModel().index(3, 1));
    // The click goes to the viewport because visualRect() gives viewport coordinates. The dialog
    // was shown at the start so that the rows have a place on the screen.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_EQ(Details(*d), "A3 ");
}

TEST_F(FrameMonitorTest, TheEndMarkStopsWithItsMessageAndKeepsTheRows) {
    auto d = Open();
    Queue(1, {0x11});
    // The end mark is queued behind the frame. The first tick therefore brings the row and no
    // message, and the second one meets the mark and ends the collection.
    plc.Monitor().QueueEndMark(0, 232);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    EXPECT_TRUE(shell.boxes.empty());
    d->OnTimer();
    EXPECT_FALSE(d->Running());
    EXPECT_FALSE(d->Polling());
    EXPECT_TRUE(d->IsEnabled(kFileSave));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Monitor is ended by Communication Module.");
    EXPECT_EQ(shell.boxes[0].Caption(), "Frame Editor");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    EXPECT_EQ(d->ListModel().rowCount(), 1);
}

// Each case runs one good poll, spoils the next one and expects the collection to stop. A message
// is due when the reply is missing on a serial link; over USB, or with a reply that is damaged or
// a refusal, the dialog stops in silence.
TEST_F(FrameMonitorTest, FailedPollsStopAndOnlyASerialTimeOutIsShown) {
    struct Case {
        Fault fault;
        bool overUsb;
        std::vector<std::string> texts;
    } cases[] = {
        {{FaultKind::NoReply, RequestKind::Monitor}, false, {"Serial Timeout."}},
        {{FaultKind::NoReply, RequestKind::Monitor}, true, {}},
        {{FaultKind::WrongChecksum, RequestKind::Monitor}, false, {}},
        {{FaultKind::Nak, RequestKind::Monitor, 1, 0x4B}, false, {}},
    };
    for (const Case& c : cases) {
        // The shell is shared by all cases, so the boxes of the case before must be cleared.
        shell.boxes.clear();
        auto d = Open(kNewSlot, kMonitorChannel232, c.overUsb);
        d->OnCommand(qt::kIdOk, qt::kBnClicked);
        // This poll finds an empty queue and must leave the monitor running, which shows that the
        // stop below comes from the fault.
        d->OnTimer();
        ASSERT_TRUE(d->Running());
        Queue(1, {0x41});  // an ACK reply to spoil
        plc.AddFault(c.fault);
        d->OnTimer();
        EXPECT_FALSE(d->Running()) << c.overUsb;
        EXPECT_FALSE(d->Polling());
        EXPECT_TRUE(d->IsEnabled(qt::kIdOk));
        EXPECT_EQ(shell.Texts(), c.texts) << c.overUsb;
        if (!c.texts.empty()) {
            EXPECT_EQ(shell.boxes[0].Caption(), "Frame Editor");
            EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
        }
    }
}

TEST_F(FrameMonitorTest, AFullStoreStopsWithTheQueuedOverflowNoticeAndTheRowsCanBeSaved) {
    auto d = Open();
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    int next = 0;
    // The store is filled through ordinary polls. The simulator's queue has a limit, so it is
    // refilled each time it runs empty, and the loop ends when the store holds kCapacity rows,
    // 1024 here.
    while (d->Records().GetCount() < MonitorRecordStore::kCapacity) {
        if (plc.Monitor().Pending(0, 232) == 0)
            for (size_t i = 0; i < sim::kMonitorQueueLimit; ++i, ++next)
                Queue(static_cast<uint16_t>(next % 2), {static_cast<uint8_t>(next)});
        d->OnTimer();
        ASSERT_TRUE(d->Running()) << d->Records().GetCount();
    }
    EXPECT_EQ(d->ListModel().rowCount(), 1024);
    // The full store alone does not stop the monitor. It takes one more frame, which finds no room
    // and is not added.
    Queue(1, {0xEE});
    d->OnTimer();
    EXPECT_FALSE(d->Running());
    EXPECT_TRUE(shell.boxes.empty()) << "the notice comes as a posted message";
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, kUmMonitorOverflow);
    EXPECT_EQ(shell.posted[0].window, d->Ref());
    // The shell keeps posted messages without delivering them, so the test hands this one to the
    // dialog, which then shows the notice.
    d->OnUserMessage(shell.posted[0].message);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text,
              "Frame Monitor is stoped caused by Receiving Buffer Overflow.");
    EXPECT_EQ(shell.boxes[0].Caption(), "알림");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    EXPECT_EQ(d->ListModel().rowCount(), 1024);

    const std::string path = dir.File("all.csv");
    shell.fileNames.push_back(path);
    d->OnCommand(kFileSave, qt::kBnClicked);
    const std::vector<uint8_t> expected = BuildMonitorCsv(d->Records(), 3, true);
    EXPECT_EQ(Slurp(path), std::string(expected.begin(), expected.end()));
    // The count is still one, so the save after the overflow raised no message of its own.
    EXPECT_EQ(shell.boxes.size(), 1u);
}

TEST_F(FrameMonitorTest, FileSaveAsksForANameWritesTheCsvAndKeepsTheRowsOnFailure) {
    auto d = Open();
    // With no rows collected, File Save answers with a message and must not get as far as asking
    // for a name.
    d->OnCommand(kFileSave, qt::kBnClicked);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"No data to save"});
    EXPECT_TRUE(shell.fileDialogs.empty());
    shell.boxes.clear();

    // These bytes test the CSV quoting. The rendered text begins with =, so an apostrophe goes in
    // front, and it holds a comma, so the field is put in quotes: "'= , A ".
    Queue(1, {'=', ',', 'A'});
    Queue(0, {0x06});
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    d->Check(kHex, false);
    d->Check(kAscii, true);
    d->OnCommand(kAscii, qt::kBnClicked);

    // Cancelled: nothing written.
    d->OnCommand(kFileSave, qt::kBnClicked);
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    EXPECT_EQ(shell.fileDialogs[0].mode, platform::FileDialogSpec::Mode::Save);
    EXPECT_EQ(shell.fileDialogs[0].initialName, "Frame Monitor");
    EXPECT_EQ(shell.fileDialogs[0].filterText, "Text File(*.csv)");
    EXPECT_EQ(shell.fileDialogs[0].pattern, "*.csv");
    EXPECT_EQ(shell.fileDialogs[0].defaultExtension, "csv");
    // "Text File(*.csv)|*.csv|All File(*.*)|*.*||": both entries.
    ASSERT_EQ(shell.fileDialogs[0].moreFilters.size(), 1u);
    EXPECT_EQ(shell.fileDialogs[0].moreFilters[0].text, "All File(*.*)");
    EXPECT_EQ(shell.fileDialogs[0].moreFilters[0].pattern, "*.*");

    // A name without extension gets .csv; the file uses the ASCII rendering.
    shell.fileNames.push_back(dir.File("rows"));
    d->OnCommand(kFileSave, qt::kBnClicked);
    EXPECT_TRUE(shell.boxes.empty());
    // The expected text is assembled in two parts because the file ends in a zero byte, and a zero
    // inside the literal would end the string there.
    EXPECT_EQ(Slurp(dir.File("rows.csv")),
              std::string("Frame Monitor\r\n\r\n"
                          "Form,Process Result,Size,Time,Frame Monitor\r\n"
                          "Transmission,Modebus Master,3,00:00:00:000,\"'= , A \",\r\n"
                          "Reception,Modebus Master,1,00:00:00:000,ACK ,\r\n") +
                  std::string(1, '\0'));

    // A folder that does not exist: a message, and the rows stay.
    shell.fileNames.push_back(dir.File("missing/rows.csv"));
    d->OnCommand(kFileSave, qt::kBnClicked);
    ASSERT_EQ(shell.boxes.size(), 1u);
    // The message is compared with the text built from the same path, so it has to name the file
    // that failed.
    EXPECT_EQ(shell.boxes[0].spec.text, MonitorCsvWriteFailedText(dir.File("missing/rows.csv")));
    EXPECT_EQ(d->Records().GetCount(), 2);
    EXPECT_TRUE(d->IsEnabled(kFileSave));
}

TEST_F(FrameMonitorTest, AnOldModuleGivesDataOnlyRows) {
    auto d = Open(kOldSlot);
    Queue(1, {0x30, 0x31}, kOldSlot);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    ASSERT_EQ(d->ListModel().rowCount(), 1);
    // The frame was queued with direction 1, yet the row says Reception: this module reports the
    // data alone, so direction, mode and time cannot come from the frame.
    EXPECT_EQ(Cell(*d, 0, kColumnDirection), "Reception");
    EXPECT_EQ(Cell(*d, 0, kColumnMode), "");
    EXPECT_EQ(Cell(*d, 0, kColumnSize), "2");
    EXPECT_EQ(Cell(*d, 0, kColumnTime), "");
    EXPECT_EQ(Cell(*d, 0, kColumnData), "30 31 ");

    // 512 bytes are more than such a module reports: no row, but the label counts it.
    Queue(1, std::vector<uint8_t>(512, 0x41), kOldSlot);
    // The poll succeeds and the monitor keeps running. A frame that is too long costs its row, not
    // the collection.
    d->OnTimer();
    EXPECT_EQ(d->ListModel().rowCount(), 1);
    EXPECT_EQ(d->GetItemText(kRowCount),
              "1 row, following; 1 frame was longer than this module version can report and "
              "was dropped");
    d->OnCommand(kStop, qt::kBnClicked);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->GetItemText(kRowCount), "0 rows, following") << "a new collection counts afresh";
}

// Rows of both directions for find and filter: store rows 0..4.
class FrameMonitorRowsTest : public FrameMonitorTest {
  protected:
    std::unique_ptr<CDiagLocalFrmMonitorDlgVelk> Collected() {
        auto d = Open();
        // The contents overlap on purpose: 02 41 is in rows 0 and 3, 30 in rows 1 and 2, and 15 in
        // row 4 alone. The find and filter tests depend on these positions.
        Queue(1, {0x02, 0x41, 0x42, 0x03});  // 0 transmitted
        Queue(0, {0x06, 0x30, 0x31, 0x03});  // 1 received
        Queue(1, {0x05, 0x30});              // 2 transmitted
        Queue(0, {0x02, 0x41, 0x03});        // 3 received
        Queue(0, {0x15});                    // 4 received
        d->OnCommand(qt::kIdOk, qt::kBnClicked);
        // One poll brings one frame, so five ticks collect the five rows before Stop.
        for (int i = 0; i < 5; ++i)
            d->OnTimer();
        d->OnCommand(kStop, qt::kBnClicked);
        // EXPECT is used because ASSERT returns without a value, which a function with a result
        // does not allow.
        EXPECT_EQ(d->Records().GetCount(), 5);
        return d;
    }
    // Types the pattern and presses Find Next. The search goes on from the selected row, so the
    // result depends on what was selected before.
    static void Find(CDiagLocalFrmMonitorDlgVelk& d, const std::string& pattern) {
        d.SetItemText(kFindText, pattern);
        d.OnCommand(kFindNext, qt::kBnClicked);
    }
    // Index 0 shows all rows, 1 the transmitted and 2 the received ones. The kSelChange command is
    // what makes the dialog rebuild the list.
    static void Filter(CDiagLocalFrmMonitorDlgVelk& d, int index) {
        d.ListSelect(kDirectionFilter, index);
        d.OnCommand(kDirectionFilter, qt::kSelChange);
    }
};

// A row is compared with the document's frames of its own direction. The four rows cover a match
// each way, a wrong data byte, and the right bytes in the wrong direction; then the CSV and the
// other channel are checked.
TEST_F(FrameMonitorTest, WithADocumentsFramesAFrameColumnAndTheMatchInTheDetailPane) {
    auto d = Open();
    // The document is given after Initialise() here, so the Frame column has to be added to a list
    // that is already set up.
    d->SetDocument(PollDocument());
    d->show();
    Queue(1, {0x02, 0x41, 0x42, 0x03});  // frame 2
    Queue(0, {0x06, 0x10, 0x20, 0x03});  // frame 4
    Queue(1, {0x02, 0x41, 0x43, 0x03});  // a miss in POLL's constant
    Queue(0, {0x02, 0x41, 0x42, 0x03});  // POLL's bytes, but received
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    for (int i = 0; i < 4; ++i)
        d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    ASSERT_EQ(d->ListModel().rowCount(), 4);
    ASSERT_EQ(d->ListModel().columnCount(), 6);
    EXPECT_EQ(d->ListModel().headerData(kColumnFrame, Qt::Horizontal).toString(), "Frame");
    // The Frame column beside the five, at its width unless its header needs more.
    const int widths[] = {40, 120, 40, 150, 200, kFrameColumnWidth};
    for (int c = 0; c < 6; ++c)
        EXPECT_GE(d->List()->header()->sectionSize(c), widths[c]) << c;
    // Exact for this column, while the others may be wider: the header Frame fits in
    // kFrameColumnWidth.
    EXPECT_EQ(d->List()->header()->sectionSize(kColumnFrame), kFrameColumnWidth);
    // Named as the frame list shows them.
    EXPECT_EQ(Cell(*d, 0, kColumnFrame), FrameListLine(PollDocument(), 2));
    EXPECT_EQ(Cell(*d, 0, kColumnFrame), "2 POLL");
    EXPECT_EQ(Cell(*d, 1, kColumnFrame), "4 ANSW");
    EXPECT_EQ(Cell(*d, 2, kColumnFrame), "");
    EXPECT_EQ(Cell(*d, 3, kColumnFrame), "");
    EXPECT_EQ(d->ListModel()
                  .data(d->ListModel().index(0, kColumnFrame), Qt::ForegroundRole)
                  .value<QColor>(),
              QColor(0, 0, 255));

    const std::string details[] = {
        "02 41 42 03 \nframe 2 POLL",
        "06 10 20 03 \nframe 4 ANSW",
        "02 41 43 03 \nno frame: segment 1 byte 2 is 0x43, frame 2 expects 0x42",
        "02 41 42 03 \nno frame: header byte 1 is 0x02, frame 4 expects 0x06",
    };
    for (int row = 0; row < 4; ++row) {
        SelectRow(*d, row);
        d->RefreshDetail();
        EXPECT_EQ(Details(*d), details[row]) << row;
    }
    // The CSV keeps its five columns.
    const std::string csv = dir.File("rows.csv");
    shell.fileNames.push_back(csv);
    d->OnCommand(kFileSave, qt::kBnClicked);
    const std::vector<uint8_t> five = BuildMonitorCsv(d->Records(), 3, true);
    EXPECT_EQ(Slurp(csv), std::string(five.begin(), five.end()));

    // Rows collected on the other channel are not named by this document.
    d->ListSelect(kChannel, 1);
    // Changing the channel between collections is enough. The document still holds the frames of
    // channel 232, so the column stays and its cell is empty.
    d->OnCommand(kChannel, qt::kSelChange);
    Queue(1, {0x02, 0x41, 0x42, 0x03}, kNewSlot, 422);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    ASSERT_EQ(d->ListModel().rowCount(), 1);
    EXPECT_EQ(d->ListModel().columnCount(), 6);
    EXPECT_EQ(Cell(*d, 0, kColumnFrame), "");
    SelectRow(*d, 0);
    d->RefreshDetail();
    EXPECT_EQ(Details(*d),
              "02 41 42 03 \nno frame: the document holds the frames of channel 232, not 422");
}

// Two ways to have no frames are compared, no document at all and one that holds just the
// defaults. In both, the sixth column must be missing from the model, not merely empty.
TEST_F(FrameMonitorTest, WithoutADocumentWithFramesTheListKeepsItsFiveColumns) {
    Image empty;
    ResetToDefaults(empty);
    for (bool withDocument : {false, true}) {
        auto d = Open();
        if (withDocument)
            d->SetDocument(empty);
        Queue(1, {0x02, 0x41, 0x42, 0x03});
        d->OnCommand(qt::kIdOk, qt::kBnClicked);
        d->OnTimer();
        d->OnCommand(kStop, qt::kBnClicked);
        EXPECT_EQ(d->ListModel().columnCount(), kMonitorColumnCount) << withDocument;
        EXPECT_FALSE(d->ListModel().headerData(kColumnFrame, Qt::Horizontal).isValid());
        EXPECT_FALSE(d->ListModel().data(d->ListModel().index(0, kColumnFrame)).isValid());
        SelectRow(*d, 0);
        d->RefreshDetail();
        EXPECT_EQ(Details(*d), "02 41 42 03 ") << "no match line";
    }
}

// The rows are written and then read back with the project's own reader, so the check covers the
// source data and each record's direction, mode, time and bytes, not the file's layout.
TEST_F(FrameMonitorRowsTest, SaveCaptureWritesEveryRowAsThePcapngReaderReadsThem) {
    auto d = Collected();
    EXPECT_TRUE(d->IsEnabled(kSaveCapture));
    // Filter 1 leaves rows 0 and 2 in the list, while the file must still get all five.
    Filter(*d, 1);  // the capture keeps the hidden rows too
    ASSERT_EQ(d->ListModel().rowCount(), 2);

    d->OnCommand(kSaveCapture, qt::kBnClicked);  // cancelled
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    EXPECT_EQ(shell.fileDialogs[0].mode, platform::FileDialogSpec::Mode::Save);
    EXPECT_EQ(shell.fileDialogs[0].initialName, "Frame Monitor");
    EXPECT_EQ(shell.fileDialogs[0].filterText, "Capture File(*.pcapng)");
    EXPECT_EQ(shell.fileDialogs[0].pattern, "*.pcapng");
    EXPECT_EQ(shell.fileDialogs[0].defaultExtension, "pcapng");

    shell.fileNames.push_back(dir.File("line"));
    d->OnCommand(kSaveCapture, qt::kBnClicked);
    // The streamed text is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(shell.boxes.empty()) << shell.Texts().front();
    const CaptureReadResult back = ReadPcapngFile(dir.File("line.pcapng"));
    ASSERT_EQ(back.status, CaptureReadStatus::Ok) << back.error;
    // Slot, channel and module version have to come back from the file, since the reader is given
    // nothing but the path.
    EXPECT_EQ(back.source.slot, kNewSlot);
    EXPECT_EQ(back.source.channel, 232);
    EXPECT_EQ(back.source.moduleVersion, 3);
    ASSERT_EQ(back.records.size(), 5u);
    for (int row = 0; row < 5; ++row) {
        const MonitorRecord want = d->Records().Get(row);
        const MonitorRecord& got = back.records[static_cast<size_t>(row)];
        EXPECT_EQ(got.Direction(), want.Direction()) << row;
        EXPECT_EQ(got.Mode(), want.Mode()) << row;
        EXPECT_EQ(got.TimeStamp(), want.TimeStamp()) << row;
        ASSERT_EQ(got.Size(), want.Size()) << row;
        // The sizes were asserted equal just before, so the comparison stays inside both records.
        EXPECT_EQ(0, std::memcmp(got.Data(), want.Data(), want.Size())) << row;
    }

    // A folder that does not exist: a message naming the file, rows kept.
    const std::string missing = dir.File("missing/line.pcapng");
    shell.fileNames.push_back(missing);
    d->OnCommand(kSaveCapture, qt::kBnClicked);
    ASSERT_EQ(shell.boxes.size(), 1u);
    // Windows' file errors read as on Linux.
    const std::string reason = "No such file or directory";
    EXPECT_EQ(
        shell.boxes[0].spec.text.rfind(
            "The capture could not be saved: " + missing + ": cannot be created: " + reason, 0),
        0u)
        << shell.boxes[0].spec.text;
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Warning);
    EXPECT_EQ(d->Records().GetCount(), 5);

    // Nothing collected: the File Save message and no dialog; while running
    // the button is off, as File Save is.
    shell.boxes.clear();
    shell.fileDialogs.clear();
    auto empty = Open();
    empty->OnCommand(kSaveCapture, qt::kBnClicked);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"No data to save"});
    EXPECT_TRUE(shell.fileDialogs.empty());
    // Start on the empty dialog, since the enabled state while running is what is checked next.
    empty->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_FALSE(empty->IsEnabled(kSaveCapture));
    EXPECT_FALSE(empty->IsEnabled(kFileSave));
}

// The search starts behind the selected row and wraps at the end. The patterns are therefore in a
// fixed order, each one starting from the row the last one found.
TEST_F(FrameMonitorRowsTest, FindSelectsTheNextRowHoldingHexOrTextAndWrapsAround) {
    auto d = Collected();
    auto selected = [&] { return d->SelectedStoreRow(); };
    ASSERT_EQ(selected(), -1);
    // Rows 0 and 3 hold these bytes. Three searches give 0, 3 and 0 again.
    Find(*d, "02 41");
    EXPECT_EQ(selected(), 0) << "from the top without a selection";
    EXPECT_EQ(Details(*d), "02 41 42 03 ");
    d->OnCommand(kFindNext, qt::kBnClicked);
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(Details(*d), "02 41 03 ");
    d->OnCommand(kFindNext, qt::kBnClicked);
    EXPECT_EQ(selected(), 0) << "wrapped around";

    Find(*d, "\"01\"");  // the text 0 1: bytes 30 31
    EXPECT_EQ(selected(), 1);
    // Spaces around the pattern do not count. Rows 1 and 2 both hold 30, and with row 1 selected
    // the next is 2.
    Find(*d, " 30 ");
    EXPECT_EQ(selected(), 2) << "the next after the selection";
    Find(*d, "\"AB\"");
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(shell.boxes.empty());

    // Not found: said, and the selection stays.
    Find(*d, "03 03");
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "No row holds 03 03.");
    EXPECT_EQ(shell.boxes[0].Caption(), "Find");
    EXPECT_EQ(selected(), 0);
    // Neither hex nor quoted text, and an empty field: how to write one.
    for (const char* bad : {"02 4", "AB\"", ""}) {
        shell.boxes.clear();
        Find(*d, bad);
        ASSERT_EQ(shell.boxes.size(), 1u) << bad;
        EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Warning);
        EXPECT_NE(shell.boxes[0].spec.text.find("02 41"), std::string::npos);
        EXPECT_EQ(selected(), 0);
    }
}

TEST_F(FrameMonitorRowsTest, CtrlFGoesToTheFindFieldAndEnterThereFindsInsteadOfStarting) {
    auto d = Collected();
    d->show();
    d->activateWindow();
    // Keyboard focus and shortcuts need an active window, so the test waits for it before it sends
    // any key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->List()->setFocus();
    QTest::keyClick(d->List(), Qt::Key_F, Qt::ControlModifier);
    auto* find = qobject_cast<QLineEdit*>(d->Item(kFindText));
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->hasFocus());
    // The quotes are typed too, because they make the pattern text instead of hex. The letter A is
    // byte 41, in rows 0 and 3, so Return, F3 and Enter select 0, 3 and 0.
    QTest::keyClicks(find, "\"A\"");
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(d->Records().GetCount(), 5) << "Enter did not start a new collection";
    EXPECT_FALSE(d->Running());
    EXPECT_EQ(d->SelectedStoreRow(), 0);
    QTest::keyClick(find, Qt::Key_F3);
    EXPECT_EQ(d->SelectedStoreRow(), 3);
    // Qt gives the keypad's Enter a key code of its own, so it is tested beside Return.
    QTest::keyClick(find, Qt::Key_Enter);
    EXPECT_EQ(d->SelectedStoreRow(), 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(FrameMonitorRowsTest, TheDirectionFilterHidesRowsAndLeavesTheStoreAndTheCsv) {
    auto d = Collected();
    EXPECT_EQ(d->ListCount(kDirectionFilter), 3);
    EXPECT_EQ(d->ListText(kDirectionFilter, 0), "All");
    EXPECT_EQ(d->ListText(kDirectionFilter, 1), "Transmitted");
    EXPECT_EQ(d->ListText(kDirectionFilter, 2), "Received");
    EXPECT_EQ(d->ListSelection(kDirectionFilter), 0);
    EXPECT_EQ(d->GetItemText(kRowCount), "5 rows");
    // The CSV is built before any filter is set and serves as the expected file content later,
    // while the filter is on.
    const std::vector<uint8_t> allRows = BuildMonitorCsv(d->Records(), 3, true);

    // Store row 3 is received. Filter 2 leaves store rows 1, 3 and 4, so the same record becomes
    // list row 1 while its store row stays 3.
    SelectRow(*d, 3);
    Filter(*d, 2);
    EXPECT_EQ(d->ListModel().rowCount(), 3);
    EXPECT_EQ(d->GetItemText(kRowCount), "3 of 5 rows");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(*d, row, kColumnDirection), "Reception") << row;
    EXPECT_EQ(d->SelectedStoreRow(), 3) << "the selected row stays selected while shown";
    EXPECT_EQ(d->List()->currentIndex().row(), 1);
    EXPECT_EQ(Details(*d), "02 41 03 ");

    Filter(*d, 1);
    EXPECT_EQ(d->ListModel().rowCount(), 2);
    EXPECT_EQ(d->GetItemText(kRowCount), "2 of 5 rows");
    EXPECT_EQ(d->SelectedStoreRow(), -1) << "a hidden row is not selected";
    EXPECT_EQ(Details(*d), "");
    // Under this filter the list holds store rows 0 and 2, so list row 1 must show the bytes of
    // store row 2, 05 30.
    SelectRow(*d, 1);
    d->RefreshDetail();
    EXPECT_EQ(Details(*d), "05 30 ") << "the pane shows the store row behind the list row";
    // Find looks at the shown rows only.
    Find(*d, "02 41");
    EXPECT_EQ(d->SelectedStoreRow(), 0);
    d->OnCommand(kFindNext, qt::kBnClicked);
    EXPECT_EQ(d->SelectedStoreRow(), 0) << "store row 3 is hidden";
    // Byte 15 is in store row 4, a hidden one. The message speaks of shown rows so that the user
    // does not take it for the whole store.
    Find(*d, "15");
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{"No shown row holds 15."});

    // The store and File Save keep every row.
    EXPECT_EQ(d->Records().GetCount(), 5);
    const std::string csv = dir.File("filtered.csv");
    shell.fileNames.push_back(csv);
    d->OnCommand(kFileSave, qt::kBnClicked);
    EXPECT_EQ(Slurp(csv), std::string(allRows.begin(), allRows.end()));

    // New rows under the filter: counted, and listed when they pass.
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->GetItemText(kRowCount), "0 of 0 rows, following");
    Queue(0, {0x01});
    Queue(1, {0x02});
    d->OnTimer();
    d->OnTimer();
    EXPECT_EQ(d->ListModel().rowCount(), 1);
    EXPECT_EQ(Cell(*d, 0, kColumnData), "02 ");
    EXPECT_EQ(d->GetItemText(kRowCount), "1 of 2 rows, following");
    // Returning to All while running brings back the row that was held in the store.
    Filter(*d, 0);
    EXPECT_EQ(d->ListModel().rowCount(), 2);
    EXPECT_EQ(d->GetItemText(kRowCount), "2 rows, following");
}

// While rows arrive the list follows the newest one only while the last row
// is selected or, with none selected, in view; the row-count label says so.
TEST_F(FrameMonitorTest, TheListFollowsTheNewestRowOnlyWhileTheLastIsSelectedOrInView) {
    auto d = Open();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QTreeView* list = d->List();
    QScrollBar* bar = list->verticalScrollBar();
    // All frames are queued in advance, more than the ticks below fetch. The middle byte is the
    // frame's number and equals its store row, so the pane's text tells the row.
    for (int i = 0; i < 120; ++i)
        Queue(i % 2, {0x02, static_cast<uint8_t>(i), 0x03});
    // Events are processed after each tick so that the view has settled before the next row
    // arrives.
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            d->OnTimer();
            QCoreApplication::processEvents();
        }
    };
    // A row that is partly in view counts as shown here, since the rectangles need only overlap.
    auto shown = [&](int row) {
        return list->viewport()->rect().intersects(list->visualRect(d->ListModel().index(row, 0)));
    };
    auto last = [&] { return d->ListModel().rowCount() - 1; };
    auto label = [&](const char* state) {
        return std::to_string(d->ListModel().rowCount()) + " rows, " + state;
    };
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->GetItemText(kRowCount), "0 rows, following");

    // Nothing selected, at the end: the newest row is in view.
    tick(30);
    ASSERT_GT(bar->maximum(), 0) << "more rows than the list shows";
    EXPECT_TRUE(shown(last()));
    EXPECT_EQ(d->GetItemText(kRowCount), label("following"));

    // Scrolled up: the rows in view stay.
    list->scrollToTop();
    EXPECT_EQ(d->GetItemText(kRowCount), label("paused scrolling"));
    // The old last row is kept to prove that rows did arrive; a scroll bar that stays still would
    // mean nothing otherwise.
    const int before = last();
    tick(5);
    ASSERT_GT(last(), before);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(last()));
    EXPECT_EQ(d->GetItemText(kRowCount), label("paused scrolling"));

    // A clicked row stays, even with the end scrolled into view again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(d->ListModel().index(2, 0)).center());
    ASSERT_EQ(d->SelectedStoreRow(), 2);
    EXPECT_EQ(Details(*d), "02 02 03 ");
    tick(5);
    EXPECT_TRUE(shown(2));
    // With a row selected, the selection decides and not the scroll position: being at the end
    // again does not make the list follow, because row 2 is not the last.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->GetItemText(kRowCount), label("paused scrolling"));
    const int at = bar->value();
    const int lastInView = last();
    tick(5);
    EXPECT_EQ(bar->value(), at);
    EXPECT_GT(last(), lastInView);
    EXPECT_FALSE(shown(last()));
    EXPECT_EQ(d->SelectedStoreRow(), 2);

    // The last row selected: the selection and the pane go on with each new row.
    list->setFocus();
    // The End key selects the last row, which turns following on again.
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_EQ(d->SelectedStoreRow(), last());
    EXPECT_EQ(d->GetItemText(kRowCount), label("following"));
    const int selected = last();
    tick(5);
    ASSERT_GT(last(), selected);
    EXPECT_EQ(d->SelectedStoreRow(), last());
    EXPECT_TRUE(shown(last()));
    char newest[16];
    // The middle byte is the last row's number in hex: if row 49 is the newest, the pane must read
    // 02 31 03. The text needs nine characters and a terminator.
    std::snprintf(newest, sizeof newest, "02 %02X 03 ", last());
    EXPECT_EQ(Details(*d), newest);
    EXPECT_EQ(d->GetItemText(kRowCount), label("following"));

    // Stopped, nothing arrives: the label counts only.
    d->OnCommand(kStop, qt::kBnClicked);
    EXPECT_EQ(d->GetItemText(kRowCount), std::to_string(last() + 1) + " rows");
}

// The simulator's traffic at 50 frames a second, with and without a
// document's frames (its Frame column widens the list past the view, so a
// horizontal scroll bar takes rows' room): with nothing selected after
// Start, the list keeps the newest row in view until the user scrolls away.
TEST_F(FrameMonitorTest, AfterStartTheListFollowsTheSimulatorsTrafficWithOrWithoutFrames) {
    for (const bool withFrames : {false, true}) {
        SCOPED_TRACE(withFrames ? "with frames" : "empty document");
        // Each pass has its own simulator on the fixture's clock, so its generator starts afresh.
        // The fixture's plc and port take no part in this test.
        sim::PlcSimulator traffic(Config());
        traffic.Monitor().SetClock(&clock);
        sim::TrafficSpec spec;
        std::string error;
        // The text asks for slot 0, channel 232, 50 frames a second and 4 to 12 bytes a frame. At
        // a poll every 20 ms that is about one new frame a tick.
        ASSERT_TRUE(sim::ParseTrafficSpec("0:232:rate=50/s,size=4..12", spec, error)) << error;
        traffic.Monitor().AddGenerator(spec);
        link.port.SetCurrentPort(std::make_unique<sim::InProcessPort>(traffic, clock));
        link.OpenPort();
        auto d = std::make_unique<CDiagLocalFrmMonitorDlgVelk>(link, fileDialog, nullptr, false);
        // The document is given before Initialise(), so the Frame column is there when the list is
        // first laid out.
        if (withFrames)
            d->SetDocument(PollDocument());
        d->SetSlot(kNewSlot);
        d->SetChannel(kMonitorChannel232);
        d->Initialise();
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        QTreeView* list = d->List();
        EXPECT_EQ(d->ListModel().HasFrameColumn(), withFrames);
        auto shown = [&](int row) {
            // Stricter than an overlap: the first cell must lie wholly inside the view, so a last
            // row half covered by the horizontal scroll bar fails.
            return list->viewport()->rect().contains(
                list->visualRect(d->ListModel().index(row, 0)));
        };
        auto last = [&] { return d->ListModel().rowCount() - 1; };
        d->OnCommand(qt::kIdOk, qt::kBnClicked);
        // Three seconds of ticks, the layout settling between them as in
        // the event loop.
        for (int i = 0; i < 150; ++i) {
            // The clock moves before the tick, because the generator's frames depend on the time
            // that has passed.
            clock.Advance(kMonitorPollPeriodMs);
            d->OnTimer();
            QCoreApplication::processEvents();
        }
        ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "more rows than the list shows";
        EXPECT_TRUE(shown(last())) << last();
        EXPECT_FALSE(shown(0));
        EXPECT_EQ(d->GetItemText(kRowCount), std::to_string(last() + 1) + " rows, following");
        // Scrolled away by the user: the view stays, until back at the end.
        list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        const int before = last();
        for (int i = 0; i < 10; ++i) {
            clock.Advance(kMonitorPollPeriodMs);
            d->OnTimer();
            QCoreApplication::processEvents();
        }
        ASSERT_GT(last(), before);
        EXPECT_TRUE(shown(0));
        EXPECT_EQ(d->GetItemText(kRowCount),
                  std::to_string(last() + 1) + " rows, paused scrolling");
        // Going back to the end with nothing selected is enough to follow again.
        list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        for (int i = 0; i < 10; ++i) {
            clock.Advance(kMonitorPollPeriodMs);
            d->OnTimer();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(shown(last()));
        EXPECT_EQ(d->GetItemText(kRowCount), std::to_string(last() + 1) + " rows, following");
        // Closing ends the polling before the next pass replaces the port under the link.
        d->OnCommand(qt::kIdCancel, qt::kBnClicked);
    }
}

// Command 701: MONITORGATE, then the monitor on its choice.
class MonitorCommandTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        // The base fixture comes first because it provides state, whose link gets the port. The
        // port is in place before Start(), so the window finds a connection.
        MainWindowFixture::SetUp();
        sim::PlcConfig c;
        // The only module is in slot 7, so a wrong slot choice would find no version.
        c.modules[7] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        plc->Monitor().SetClock(&clock);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock);
        p->OpenPort();
        port = p.get();
        state->link.port.SetCurrentPort(std::move(p));
        Start();
    }
    void TearDown() override {
        // The window is released before the state. Both go while plc still exists, since the port
        // in state's link refers to it.
        window.reset();
        state.reset();
    }
    std::unique_ptr<sim::PlcSimulator> plc;
    sim::InProcessPort* port = nullptr;
};

// The command is run twice, over serial and over USB. In each run the gate picks slot 7 and
// channel 422, and the monitor must open on them, then lose its first poll. The run over USB stays
// silent about it.
TEST_F(MonitorCommandTest, TheGateChoiceOpensTheMonitorOnThatSlotAndChannel) {
    // The document is for channel 422, the one chosen in the gate, so its frames can name the rows
    // and the list gets its sixth column.
    state->document.document.working = PollDocument(kChannel422);
    plc->QueueMonitorFrame(7, 422, MonitoredFrame{1, 3, {0x55}, 0});
    for (bool usb : {false, true}) {
        state->connect.useUsb = usb;
        // Each Then() scripts one dialog, in the order in which they open: first the gate, then
        // the monitor. The returned number stands for the dialog's result.
        shell.Then([](qt::TemplateDialog& g) {
            g.ListSelect(monitor_gate_id::kSlotList, 7);
            g.Check(monitor_gate_id::kRs232c, false);
            g.Check(monitor_gate_id::kRs422, true);
            g.OnCommand(qt::kIdOk, qt::kBnClicked);
            return 1;
        });
        bool ran = false;
        shell.Then([&](qt::TemplateDialog& dialog) {
            // The cast to a reference throws if another dialog comes up here, so the script cannot
            // go on with the wrong one.
            auto& d = dynamic_cast<CDiagLocalFrmMonitorDlgVelk&>(dialog);
            EXPECT_EQ(d.SlotText(), "07");
            EXPECT_EQ(d.ChannelCode(), kMonitorChannel422);
            EXPECT_EQ(d.ListSelection(kChannel), 1);
            EXPECT_EQ(d.ModuleVersion(), 3);
            EXPECT_EQ(d.ListModel().columnCount(), 6) << "the document's frames name the rows";
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            // The fault is added after Start and before the first tick, so the poll meets it and
            // not the version query.
            plc->AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
            d.OnTimer();
            EXPECT_FALSE(d.Running());
            // Checks inside a script that never runs cannot fail, so the flag proves that the
            // monitor was opened.
            ran = true;
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        shell.boxes.clear();
        window->OnCommand(res::cmd::kMonitor, 0);
        EXPECT_TRUE(ran);
        EXPECT_EQ(shell.Texts(),
                  usb ? std::vector<std::string>{} : std::vector<std::string>{"Serial Timeout."});
    }
    // The names of both runs are collected: the gate comes before the monitor each time.
    EXPECT_EQ(shell.dialogNames,
              (std::vector<std::string>{"MONITORGATE", "430", "MONITORGATE", "430"}));
    EXPECT_EQ(state->choices.currentChannel, kChannel422);

    // Cancel in the gate opens no monitor.
    shell.Then([](qt::TemplateDialog& g) {
        g.OnCommand(qt::kIdCancel, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kMonitor, 0);
    // Four names came from the two runs. The cancelled gate adds the fifth, and a monitor would
    // have made it six.
    EXPECT_EQ(shell.dialogNames.size(), 5u);
}

}  // namespace
}  // namespace velk::test
