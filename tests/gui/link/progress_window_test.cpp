// The block engines with the real "WorkingState" window of the Qt shell.

#include "res/control_ids.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/block_transfer.h"
#include "link/link_session.h"
#include "platform/qt/qt_shell.h"

namespace velk::test {
namespace {

// The Qt shell, with a hook in its message pump.
class PumpHookShell : public qt::QtShell {
  public:
    void PumpMessages() override {
        // The base pump runs first, so the hook sees the window after its pending events were
        // handled. The count is raised before the hook is called, so the first call gets 1.
        QtShell::PumpMessages();
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
    int pumps = 0;
    std::function<void(int)> onPump;
};

// The window is found by its content: a visible top-level dialog with a child whose object name is
// the number of the cancel control. Null means no such window is open, which the tests also use to
// check that it was closed.
QDialog* WorkingState() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && d->findChild<QWidget*>(QString::number(progress_id::kCancel)))
            return d;
    }
    return nullptr;
}

std::string Text(QDialog* d, int id) {
    auto* label = d->findChild<QLabel*>(QString::number(id));
    return label ? label->text().toStdString() : "?";
}

class ProgressWindow : public ::testing::Test {
  protected:
    ProgressWindow() : link(shell, clock) {
        sim::PlcConfig c;
        c.modules[1] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock);
        p->OpenPort();
        // The raw pointer is taken before the move, after which link owns the port and this member
        // just observes it.
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~ProgressWindow() override { link.port.SetCurrentPort(nullptr); }

    PumpHookShell shell;
    platform::FakeClock clock;
    std::unique_ptr<sim::PlcSimulator> plc;
    LinkSession link;
    sim::InProcessPort* port = nullptr;
    QWidget owner;
};

TEST_F(ProgressWindow, ShowsTheTransferAndItsCancelButtonStopsIt) {
    std::vector<std::string> seen;
    shell.onPump = [&](int n) {
        // A failed ASSERT here returns from the lambda and not from the test, so the size check
        // after the transfer is still reached.
        QDialog* d = WorkingState();
        ASSERT_NE(d, nullptr) << "pump " << n;
        seen.push_back(d->windowTitle().toStdString() + "|" + Text(d, progress_id::kStatus) + "|" +
                       Text(d, progress_id::kRate));
        if (n == 3)
            d->findChild<QAbstractButton*>(QString::number(progress_id::kCancel))->click();
    };
    std::vector<uint8_t> data(300, 0x33);
    // The click comes in the third pump, after two data requests, so the third and last request
    // sent is the cancel and SendBlocks reports failure.
    EXPECT_FALSE(SendBlocks(link, &owner, 1, kAreaFrames232, data.data(), 300));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].substr(0, seen[0].rfind('|')), "Sending|Sending Data......");
    EXPECT_EQ(seen[1], "Sending|Sending Data......|20");
    EXPECT_EQ(seen[2], "Sending|Sending Data......|40");
    EXPECT_EQ(port->sent.size(), 3u);
    EXPECT_EQ(port->sent.back()[3], '2') << "cancel form 'z','4','2'";
    QApplication::processEvents();
    EXPECT_EQ(WorkingState(), nullptr);
}

TEST_F(ProgressWindow, EscapeDoesNotCancel) {
    shell.onPump = [&](int n) {
        // Qt calls reject() on a dialog for the Escape key. It is repeated at each pump, and all
        // 150 bytes still have to arrive.
        if (QDialog* d = WorkingState())
            d->reject();
    };
    std::vector<uint8_t> data(150, 0x21);
    EXPECT_TRUE(SendBlocks(link, &owner, 1, kAreaFrames232, data.data(), 150));
    EXPECT_EQ(plc->Module(1)->rs232.frameImage, data);
    QApplication::processEvents();
    EXPECT_EQ(WorkingState(), nullptr) << "the engine closed its window";
}

}  // namespace
}  // namespace velk::test
