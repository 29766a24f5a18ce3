// The Frame Monitor's Statistics view and its Reconnect check box, offscreen,
// against the in-process simulated PLC on a fake clock; poll and reconnect
// ticks are delivered by hand.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "document/frame_file.h"
#include "monitor/line_recovery.h"
#include "monitor/pcapng.h"
#include "monitor/ui/frame_monitor_dialog.h"
#include "monitor/ui/monitor_stats_dialog.h"
#include "online/connect_sequence.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using namespace monitor_id;
using sim::Fault;
using sim::FaultKind;
using sim::MonitoredFrame;
using sim::RequestKind;

// 1 POLL sends ENQ 'A' 'B' EOT; 2 ACK receives ACK.
Image PollDocument() {
    return DocumentOf({{1,
                        {.name = "POLL",
                         .direction = 1,
                         .header = {0x05},
                         .segments = {{SegmentType::ConstAscii, "AB", 2}},
                         .tail = {0x04}}},
                       {2, {.name = "ACK", .direction = 2, .header = {0x06}}}});
}

class MonitorExtras : public ::testing::Test {
  protected:
    MonitorExtras() : plc(Config()) {
        plc.Monitor().SetClock(&clock);
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
        link.OpenPort();
        // What the main window does with a notice of a missing answer.
        link.onNoAnswer = [this](platform::WindowRef) {
            ++notices;
            noticesOfALostLine += link.lineLost ? 1 : 0;
        };
    }
    static sim::PlcConfig Config() {
        sim::PlcConfig c;
        c.modules = {{0, "V3.1"}};
        return c;
    }
    std::unique_ptr<CDiagLocalFrmMonitorDlgVelk> Open(std::function<bool()> reconnect = {}) {
        auto d = std::make_unique<CDiagLocalFrmMonitorDlgVelk>(link, fileDialog, nullptr, false);
        d->SetDocument(PollDocument());
        d->SetSlot(0);
        d->SetChannel(kMonitorChannel232);
        d->SetReconnect(std::move(reconnect));
        d->Initialise();
        return d;
    }
    // The connect sequence on the in-process port, as the main window gives it.
    std::function<bool()> Reconnect() {
        return [this] {
            ++tries;
            return static_cast<bool>(ReconnectSequence(link, nullptr, 0).outcome);
        };
    }
    void Queue(uint16_t direction, std::vector<uint8_t> data, uint32_t stamp) {
        plc.QueueMonitorFrame(0, 232, MonitoredFrame{direction, 3, std::move(data), stamp});
    }
    // Polls until nothing waits (every queued frame stored).
    static void PollAll(CDiagLocalFrmMonitorDlgVelk& d, int ticks) {
        for (int i = 0; i < ticks; ++i)
            d.OnTimer();
    }

    platform::FakeClock clock;
    ScriptedGuiShell shell;
    LinkSession link{shell, clock};
    FileDialogDescription fileDialog;
    TempDir dir;
    sim::PlcSimulator plc;
    sim::InProcessPort* port = nullptr;
    int notices = 0, noticesOfALostLine = 0, tries = 0;
};

TEST_F(MonitorExtras, TheStatisticsViewShowsTheTableOfTheRowsAndFollowsThem) {
    auto d = Open();
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    Queue(1, {0x05, 0x41, 0x42, 0x04}, 0);
    Queue(0, {0x06}, 10);
    Queue(1, {0x05, 0x41, 0x42, 0x04}, 100);
    Queue(1, {0x05, 0x41, 0x58, 0x04}, 150);
    PollAll(*d, 4);
    ASSERT_EQ(d->Records().GetCount(), 4);

    EXPECT_EQ(d->StatsView(), nullptr) << "made when first asked for";
    d->OnCommand(kStatistics, qt::kBnClicked);
    CMonitorStatsDlg* view = d->StatsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->Template().name, std::string("MONSTATS"));
    EXPECT_EQ(view->GetItemText(monitor_stats_id::kSummary),
              "Rows: 4, unmatched: 1, matching two or more frames: 0");
    const std::vector<std::vector<std::string>> expected = {
        {"1 POLL", "Send", "2", "8", "00:00:00:000", "00:00:01:000", "1.00", "1000/1000/1000"},
        {"2 ACK", "Receive", "1", "1", "00:00:00:100", "00:00:00:100", "-", "-"},
        {"unmatched", "", "1", "4", "00:00:01:500", "00:00:01:500", "-", "-"},
        {"Transmission", "", "3", "12", "00:00:00:000", "00:00:01:500", "1.33", "500/750/1000"},
        {"Reception", "", "1", "1", "00:00:00:100", "00:00:00:100", "-", "-"},
    };
    ASSERT_EQ(view->TableRows(), static_cast<int>(expected.size()));
    for (int row = 0; row < view->TableRows(); ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(view->TableText(row, column).toStdString(), expected[row][column])
                << row << "," << column;
    ASSERT_EQ(view->MissRows(), 1);
    EXPECT_EQ(view->MissText(0, 1).toStdString(), "segment 1 byte 2 is not 0x42 (frame 1 POLL)");
    // The plot: two seconds of rows, transmitted in blue.
    EXPECT_EQ(view->Plot()->Series().transmitted, (std::vector<int>{1, 2}));
    EXPECT_EQ(view->Plot()->Series().received, (std::vector<int>{1, 0}));
    const QImage image = view->Plot()->grab().toImage();
    bool blue = false;
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_TRUE(blue) << "the transmitted rows' line";

    // Rows that arrive now reach the view once its refresh comes, not at
    // every row: one refresh for many rows.
    const int refreshes = view->Refreshes();
    for (uint32_t i = 0; i < 10; ++i)
        Queue(0, {0x06}, 200 + 10 * i);
    PollAll(*d, 10);
    EXPECT_EQ(view->Refreshes(), refreshes);
    EXPECT_EQ(view->TableText(1, 2).toStdString(), "1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Refreshes() > refreshes; }, 2000));
    EXPECT_EQ(view->Refreshes(), refreshes + 1);
    EXPECT_EQ(view->TableText(1, 2).toStdString(), "11");

    // Closed, it is not refreshed; Start empties the statistics with the list.
    view->OnCommand(qt::kIdCancel, qt::kBnClicked);
    EXPECT_FALSE(view->isVisible());
    d->OnCommand(kStop, qt::kBnClicked);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    EXPECT_EQ(d->Stats().Rows(), 0);
    d->OnCommand(kStatistics, qt::kBnClicked);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->GetItemText(monitor_stats_id::kSummary),
              "Rows: 0, unmatched: 0, matching two or more frames: 0");
}

// A poll that gets no answer with Reconnect ticked: the monitor keeps
// running, says so, tries every second and then every five, and goes on
// with its rows when the line is back; the capture marks the gap.
TEST_F(MonitorExtras, ReconnectRidesOutALostLineAndMarksTheGap) {
    bool lineBack = false;
    auto d = Open([&] {
        ++tries;
        return lineBack && static_cast<bool>(ReconnectSequence(link, nullptr, 0).outcome);
    });
    EXPECT_TRUE(d->IsEnabled(kReconnect));
    d->Check(kReconnect, true);
    d->OnCommand(kReconnect, qt::kBnClicked);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    Queue(1, {0x05, 0x41, 0x42, 0x04}, 0);
    PollAll(*d, 1);
    const int noticesBefore = notices;
    plc.AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
    d->OnTimer();

    EXPECT_TRUE(shell.boxes.empty()) << "no Serial Timeout. box";
    EXPECT_EQ(notices, noticesBefore) << "the main window hears nothing of it";
    EXPECT_TRUE(d->Running());
    EXPECT_TRUE(d->Reconnecting());
    EXPECT_FALSE(d->Polling());
    EXPECT_FALSE(d->IsEnabled(kPause));
    const std::string status = d->GetItemText(kLineStatus);
    EXPECT_EQ(status.rfind("line lost at ", 0), 0u) << status;
    EXPECT_NE(status.find("; reconnecting"), std::string::npos) << status;

    std::vector<int> delays;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(d->ReconnectTimer().isActive());
        delays.push_back(d->ReconnectTimer().interval());
        d->OnReconnectTimer();
    }
    EXPECT_EQ(delays, (std::vector<int>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
                                        5000, 5000}));
    EXPECT_EQ(tries, 12);

    lineBack = true;
    d->OnReconnectTimer();
    EXPECT_FALSE(d->Reconnecting());
    EXPECT_TRUE(d->Polling());
    EXPECT_EQ(d->GetItemText(kLineStatus).rfind("reconnected at ", 0), 0u)
        << d->GetItemText(kLineStatus);
    Queue(0, {0x06}, 50);
    PollAll(*d, 1);
    EXPECT_EQ(d->Records().GetCount(), 2) << "the rows before the gap stay";
    ASSERT_EQ(d->Gaps().size(), 1u);
    EXPECT_EQ(d->Gaps()[0].row, 1);
    EXPECT_EQ(d->Stats().Summary().gaps, 1);

    d->OnCommand(kStop, qt::kBnClicked);
    const std::string capture = dir.File("gap.pcapng");
    shell.fileNames.push_back(capture);
    d->OnCommand(kSaveCapture, qt::kBnClicked);
    const CaptureReadResult saved = ReadPcapngFile(capture);
    ASSERT_EQ(saved.status, CaptureReadStatus::Ok) << saved.error;
    EXPECT_EQ(saved.records.size(), 2u);
    EXPECT_EQ(saved.gaps, d->Gaps());
}

// Stop while the line is down gives up: the main window then hears that the
// line is gone. Without Reconnect a lost line stops monitoring as ever.
TEST_F(MonitorExtras, GivingUpTellsTheMainWindowAndUntickedTheTimeOutStops) {
    auto d = Open(Reconnect());
    d->Check(kReconnect, true);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    port->failOpen = true;
    plc.AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
    d->OnTimer();
    ASSERT_TRUE(d->Reconnecting());
    d->OnReconnectTimer();
    EXPECT_TRUE(d->Reconnecting()) << "the port does not open";
    const int lostNotices = noticesOfALostLine;
    d->Check(kReconnect, false);
    d->OnCommand(kReconnect, qt::kBnClicked);
    EXPECT_FALSE(d->Running());
    EXPECT_FALSE(d->Reconnecting());
    EXPECT_FALSE(d->ReconnectTimer().isActive());
    EXPECT_EQ(noticesOfALostLine, lostNotices + 1);
    EXPECT_NE(d->GetItemText(kLineStatus).find("; not reconnected"), std::string::npos);
    EXPECT_TRUE(shell.boxes.empty());

    port->failOpen = false;
    ASSERT_TRUE(ReconnectSequence(link, nullptr, 0).outcome);
    d->OnCommand(qt::kIdOk, qt::kBnClicked);
    plc.AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
    d->OnTimer();
    EXPECT_FALSE(d->Running());
    EXPECT_FALSE(d->Reconnecting());
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Serial Timeout."});

    // No way to reconnect given: the box is there but cannot be ticked.
    auto plain = Open();
    EXPECT_FALSE(plain->IsEnabled(kReconnect));
}

}  // namespace
}  // namespace velk::test
