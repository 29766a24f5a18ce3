// The frame monitor driven as a user would, offscreen, against the in-process
// simulated PLC on a fake clock; the timer's ticks are delivered by hand.

#include "monitor/ui/frame_monitor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui/app/main_window_fixture.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "sim/in_process_port.h"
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

constexpr int kNewSlot = 0;  // V3.1: the full record
constexpr int kOldSlot = 5;  // V2.0: data only

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FrameMonitorTest : public ::testing::Test {
  protected:
    FrameMonitorTest() : plc(Config()) {
        plc.Monitor().SetClock(&clock);
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
        link.OpenPort();
    }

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
        d->SetSlot(static_cast<uint8_t>(slot));
        d->SetChannel(channel);
        d->Initialise();
        return d;
    }

    void Queue(uint16_t direction, std::vector<uint8_t> data, int slot = kNewSlot,
               int channel = 232) {
        plc.QueueMonitorFrame(slot, channel, MonitoredFrame{direction, 4, std::move(data), 0});
    }

    // The enabled state of Start, Stop, channel, Pause, File Save, Close.
    static std::vector<bool> States(const CDiagLocalFrmMonitorDlgVelk& d) {
        std::vector<bool> s;
        for (int id : {qt::kIdOk, kStop, kChannel, kPause, kFileSave, qt::kIdCancel})
            s.push_back(d.IsEnabled(id));
        return s;
    }

    static std::string Cell(CDiagLocalFrmMonitorDlgVelk& d, int row, int column,
                            int role = Qt::DisplayRole) {
        return d.ListModel().data(d.ListModel().index(row, column), role).toString().toStdString();
    }
    static std::string Details(const CDiagLocalFrmMonitorDlgVelk& d) {
        return d.Details()->toPlainText().toStdString();
    }
    static void SelectRow(CDiagLocalFrmMonitorDlgVelk& d, int row) {
        d.List()->setCurrentIndex(d.ListModel().index(row, 0));
    }

    platform::FakeClock clock;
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
        int comboIndex;
    } cases[] = {
        {kNewSlot, kMonitorChannel232, false, 3, 0},
        {kOldSlot, kMonitorChannel422, false, 2, 1},
        {kNewSlot, kMonitorChannel422, true, -1, 1},
    };
    for (const Case& c : cases) {
        if (c.versionLost)
            plc.AddFault(Fault{FaultKind::NoReply, RequestKind::ModuleVersion});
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
    // The columns as set up: headers and widths.
    auto d = Open();
    const int widths[] = {40, 120, 40, 150, 200};
    const char* headers[] = {"Form", "Process Result", "Size", "Time", "Frame Editor"};
    for (int c = 0; c < kMonitorColumnCount; ++c) {
        EXPECT_EQ(d->List()->header()->sectionSize(c), widths[c]);
        EXPECT_EQ(d->ListModel().headerData(c, Qt::Horizontal).toString().toStdString(),
                  headers[c]);
    }
}

TEST_F(FrameMonitorTest, ControlStatesAndRequestsThroughStartPauseAndStop) {
    auto d = Open();
    const std::vector<bool> stopped{true, false, true, false, true, true};
    const std::vector<bool> running{false, true, false, true, false, true};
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

    Queue(1, {0x41});
    EXPECT_EQ(polls(1), 1u);
    EXPECT_EQ(d->ListModel().rowCount(), 1);

    d->Check(kPause, true);
    d->OnCommand(kPause, qt::kBnClicked);
    EXPECT_TRUE(d->Running());
    EXPECT_FALSE(d->Polling());
    EXPECT_EQ(States(*d), running) << "paused: Stop and Pause stay enabled";
    Queue(0, {0x42});
    EXPECT_EQ(polls(5), 0u) << "no request while paused";

    d->Check(kPause, false);
    d->OnCommand(kPause, qt::kBnClicked);
    EXPECT_TRUE(d->Polling());
    EXPECT_EQ(polls(1), 1u);
    EXPECT_EQ(d->ListModel().rowCount(), 2);

    d->Check(kPause, true);
    d->OnCommand(kPause, qt::kBnClicked);
    d->OnCommand(kStop, qt::kBnClicked);
    EXPECT_FALSE(d->IsChecked(kPause)) << "Stop while paused unticks Pause";
    EXPECT_FALSE(d->Running());
    EXPECT_FALSE(d->Polling());
    EXPECT_EQ(States(*d), stopped);
    EXPECT_EQ(d->ListModel().rowCount(), 2) << "Stop keeps the rows";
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

    d->OnCommand(qt::kIdCancel, qt::kBnClicked);
    EXPECT_TRUE(d->HasEnded());
    EXPECT_FALSE(d->Polling());
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(FrameMonitorTest, TheChannelComboPicksTheChannelOfTheRequests) {
    auto d = Open();
    d->ListSelect(kChannel, 1);
    d->OnCommand(kChannel, qt::kSelChange);
    EXPECT_EQ(d->ChannelCode(), kMonitorChannel422);
    EXPECT_EQ(d->ChannelText(), "66");
    Queue(1, {0x01, 0x02}, kNewSlot, 422);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    d->OnTimer();
    ASSERT_EQ(d->ListModel().rowCount(), 1);
    const std::string sent(port->sent.back().begin(), port->sent.back().end());
    EXPECT_EQ(sent.substr(1, 6), "z40066");
}

TEST_F(FrameMonitorTest, RowsAreColouredByDirectionAndFollowTheLastRow) {
    auto d = Open();
    d->show();
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    for (int i = 0; i < 40; ++i) {
        Queue(static_cast<uint16_t>(i % 2 == 0), {static_cast<uint8_t>(i)});
        d->OnTimer();
    }
    ASSERT_EQ(d->ListModel().rowCount(), 40);
    const QColor blue(0, 0, 255), red(255, 0, 0);
    for (int column = 0; column < kMonitorColumnCount; ++column) {
        EXPECT_EQ(d->ListModel().data(d->ListModel().index(0, column), Qt::ForegroundRole)
                      .value<QColor>(),
                  blue);
        EXPECT_EQ(d->ListModel().data(d->ListModel().index(1, column), Qt::ForegroundRole)
                      .value<QColor>(),
                  red);
    }
    EXPECT_EQ(Cell(*d, 0, kColumnDirection), "Transmission");
    EXPECT_EQ(Cell(*d, 1, kColumnDirection), "Reception");
    EXPECT_EQ(Cell(*d, 0, kColumnMode), "Modebus Master");
    // The last row was scrolled into view.
    QCoreApplication::processEvents();
    const QRect last = d->List()->visualRect(d->ListModel().index(39, 0));
    EXPECT_TRUE(d->List()->viewport()->rect().contains(last.center()));
}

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

    d->Check(kHex, false);
    d->Check(kAscii, true);
    d->OnCommand(kAscii, qt::kBnClicked);
    EXPECT_EQ(Cell(*d, 0, kColumnData), "STX A ETX ");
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

TEST_F(FrameMonitorTest, ArrowKeysAndClicksShowTheRowJustSelected) {
    auto d = Open();
    d->show();
    for (uint8_t b : {0xA0, 0xA1, 0xA2, 0xA3})
        Queue(1, {b});
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    for (int i = 0; i < 4; ++i)
        d->OnTimer();
    d->OnCommand(kStop, qt::kBnClicked);
    ASSERT_EQ(d->ListModel().rowCount(), 4);
    QTreeView* list = d->List();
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
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Details(*d), "A2 ");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Details(*d), "A1 ");

    const QRect row3 = list->visualRect(d->ListModel().index(3, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_EQ(Details(*d), "A3 ");
}

TEST_F(FrameMonitorTest, TheEndMarkStopsWithItsMessageAndKeepsTheRows) {
    auto d = Open();
    Queue(1, {0x11});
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
        shell.boxes.clear();
        auto d = Open(kNewSlot, kMonitorChannel232, c.overUsb);
        d->OnCommand(qt::kIdOk, qt::kBnClicked);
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
    while (d->Records().GetCount() < MonitorRecordStore::kCapacity) {
        if (plc.Monitor().Pending(0, 232) == 0)
            for (size_t i = 0; i < sim::kMonitorQueueLimit; ++i, ++next)
                Queue(static_cast<uint16_t>(next % 2), {static_cast<uint8_t>(next)});
        d->OnTimer();
        ASSERT_TRUE(d->Running()) << d->Records().GetCount();
    }
    EXPECT_EQ(d->ListModel().rowCount(), 1024);
    Queue(1, {0xEE});
    d->OnTimer();
    EXPECT_FALSE(d->Running());
    EXPECT_TRUE(shell.boxes.empty()) << "the notice comes as a posted message";
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, kUmMonitorOverflow);
    EXPECT_EQ(shell.posted[0].window, d->Ref());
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
    EXPECT_EQ(shell.boxes.size(), 1u);
}

TEST_F(FrameMonitorTest, FileSaveAsksForANameWritesTheCsvAndKeepsTheRowsOnFailure) {
    auto d = Open();
    d->OnCommand(kFileSave, qt::kBnClicked);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"No data to save"});
    EXPECT_TRUE(shell.fileDialogs.empty());
    shell.boxes.clear();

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

    // A name without extension gets .csv; the file uses the ASCII rendering.
    shell.fileNames.push_back(dir.File("rows"));
    d->OnCommand(kFileSave, qt::kBnClicked);
    EXPECT_TRUE(shell.boxes.empty());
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
    EXPECT_EQ(Cell(*d, 0, kColumnDirection), "Reception");
    EXPECT_EQ(Cell(*d, 0, kColumnMode), "");
    EXPECT_EQ(Cell(*d, 0, kColumnSize), "2");
    EXPECT_EQ(Cell(*d, 0, kColumnTime), "");
    EXPECT_EQ(Cell(*d, 0, kColumnData), "30 31 ");
}

// Command 701: MONITORGATE, then the monitor on its choice.
class MonitorCommandTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        sim::PlcConfig c;
        c.modules[7] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        plc->Monitor().SetClock(&clock);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock);
        p->OpenPort();
        port = p.get();
        state->port.SetCurrentPort(std::move(p));
        Start();
    }
    void TearDown() override {
        window.reset();
        state.reset();
    }
    std::unique_ptr<sim::PlcSimulator> plc;
    sim::InProcessPort* port = nullptr;
};

TEST_F(MonitorCommandTest, TheGateChoiceOpensTheMonitorOnThatSlotAndChannel) {
    plc->QueueMonitorFrame(7, 422, MonitoredFrame{1, 3, {0x55}, 0});
    for (bool usb : {false, true}) {
        state->connect.useUsb = usb;
        shell.Then([](qt::TemplateDialog& g) {
            g.ListSelect(monitor_gate_id::kSlotList, 7);
            g.Check(monitor_gate_id::kRs232c, false);
            g.Check(monitor_gate_id::kRs422, true);
            g.OnCommand(qt::kIdOk, qt::kBnClicked);
            return 1;
        });
        bool ran = false;
        shell.Then([&](qt::TemplateDialog& dialog) {
            auto& d = dynamic_cast<CDiagLocalFrmMonitorDlgVelk&>(dialog);
            EXPECT_EQ(d.SlotText(), "07");
            EXPECT_EQ(d.ChannelCode(), kMonitorChannel422);
            EXPECT_EQ(d.ListSelection(kChannel), 1);
            EXPECT_EQ(d.ModuleVersion(), 3);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            plc->AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
            d.OnTimer();
            EXPECT_FALSE(d.Running());
            ran = true;
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        shell.boxes.clear();
        window->OnCommand(res::cmd::kMonitor, 0);
        EXPECT_TRUE(ran);
        EXPECT_EQ(shell.Texts(), usb ? std::vector<std::string>{}
                                     : std::vector<std::string>{"Serial Timeout."});
    }
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"MONITORGATE", "430", "MONITORGATE",
                                                           "430"}));
    EXPECT_EQ(state->currentChannel, kChannel422);

    // Cancel in the gate opens no monitor.
    shell.Then([](qt::TemplateDialog& g) {
        g.OnCommand(qt::kIdCancel, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kMonitor, 0);
    EXPECT_EQ(shell.dialogNames.size(), 5u);
}

}  // namespace
}  // namespace velk::test
