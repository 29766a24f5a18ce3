// Online > Verify: the document's channel read back from a module and the
// differing fields listed in the result dialog; the document stays as it was.

#include <QAbstractItemView>
#include <QTest>

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include "app/connection.h"
#include "document/download_image.h"
#include "document/frame_record.h"
#include "main_window_fixture.h"
#include "online/ui/verify_dialog.h"
#include "res/control_ids.h"
#include "res/menu.h"

namespace velk::test {
namespace {

// Runs Verify from the main window against a simulated PLC whose module in slot 2 starts out
// holding what the open document defines. SetUp writes a frame file, opens it through the menu
// command and copies the same image into the module's RS 232 channel, so a difference can only
// come from a byte a test changes afterwards. Dialogs are answered by scripts queued on the shell
// before the command that opens them: the first handles the read dialog, the second the result.
// The tests check the reported text, that the document stays unchanged, and how the result dialog
// takes Enter.
class MainWindowVerify : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        sim::PlcConfig c;
        c.modules[2] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock);
        p->OpenPort();
        // The simulated port is in place before Start, so the window comes up on a link that
        // already leads to the simulator.
        state->link.port.SetCurrentPort(std::move(p));
        Start();

        Image w;
        ResetToDefaults(w);
        w.SetU8(doc::kStation, 9);
        FrameRecord r = FrameRecord::From(w, 4);
        r.SetName("POLL");
        r.SetDirection(1);
        r.SetHeader({0x05, '0', EndMarker, 0, 0, 0, 0, 0});
        r.StoreTo(w, 4);
        const std::string file = dir.File("poll.frm");
        ASSERT_TRUE(WriteFrameFileFrom(file, w, 0, shell, nullptr));
        // Queued before the Open command, which takes its file name from the shell's list.
        shell.fileNames.push_back(file);
        window->OnCommand(res::cmd::kOpen, 0);

        // The module holds what the file defines.
        auto& channel = plc->Module(2)->rs232;
        // The basic parameters are one block of the image, copied as they stand; the frames go
        // over separately below in their download form.
        std::copy(w.data() + doc::kBasicParamsOffset,
                  w.data() + doc::kBasicParamsOffset + doc::kBasicParamsSize,
                  channel.basicParameters.begin());
        // The links are computed in the image before the download bytes are made from it. The file
        // was written earlier, from the image without this step.
        ComputeImageLinks(w);
        channel.frameImage = DownloadImageBytes(w);
    }
    void TearDown() override {
        // The window goes before the state it works on, and both go before plc. The port handed to
        // the state was built on *plc, and plc, a member of this derived class, would otherwise be
        // destroyed ahead of the base's members.
        window.reset();
        state.reset();
    }

    struct Result {
        std::string summary;
        std::vector<std::string> lines;
        bool listShown = false;
    };
    // Verify All on slot 2, keeping what the result dialog showed.
    Result Verify() {
        Result result;
        // Both scripts run inside the OnCommand call at the end, so they can fill the local result
        // by reference. Their order must match the order in which the dialogs open.
        shell.Then([&](qt::TemplateDialog& d) {
            EXPECT_EQ(d.GetItemText(commread::kAction), "Verify");
            EXPECT_FALSE(d.IsEnabled(commread::kRs422)) << "the document's channel";
            d.ListSelect(commread::kSlotList, 2);
            d.Check(commread::kAll, true);
            d.OnCommand(commread::kAction, qt::kBnClicked);
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        });
        shell.Then([&](qt::TemplateDialog& d) {
            result.summary = d.GetItemText(verify_id::kSummary);
            // The lines are copied out here, while the result dialog still exists; the tests
            // compare them after it has closed.
            for (int i = 0; i < d.ListCount(verify_id::kDifferences); ++i)
                result.lines.push_back(d.ListText(verify_id::kDifferences, i));
            result.listShown = d.IsShown(verify_id::kDifferences);
            d.OnCommand(verify_id::kClose, qt::kBnClicked);
            return 1;
        });
        window->OnCommand(res::cmd::kVerify, 0);
        return result;
    }

    std::unique_ptr<sim::PlcSimulator> plc;
};

TEST_F(MainWindowVerify, EqualThenOneByteChangedInTheModule) {
    EXPECT_FALSE(CommandAvailable(*state, res::cmd::kVerify)) << "offline";
    SetOnlineMenuState(*state, true);
    EXPECT_TRUE(CommandAvailable(*state, res::cmd::kVerify));
    // A copy of the whole working image, compared at the end to show that two runs of Verify wrote
    // nothing into the document.
    const Image before = state->document.document.working;
    ASSERT_EQ(FrameRecord::From(before, 4).Name(), "POLL");

    Result equal = Verify();
    EXPECT_EQ(shell.dialogNames.back(), "VERIFYRESULT");
    EXPECT_EQ(equal.summary,
              "The basic parameters and frames of RS 232 in link 2 are as the document defines "
              "them.");
    EXPECT_TRUE(equal.lines.empty());
    EXPECT_FALSE(equal.listShown);

    // Index 25 of the download bytes, which held '0'. Only the module's copy changes, so the
    // report must show [1] for the module and [0] for the file, in one field.
    plc->Module(2)->rs232.frameImage[4 + 20 + 1] = '1';  // the frame's second header byte
    Result differ = Verify();
    EXPECT_EQ(differ.summary,
              "The basic parameters and frames of RS 232 in link 2 differ from the document in "
              "1 field:");
    EXPECT_EQ(differ.lines,
              std::vector<std::string>{
                  "frame 4 \"POLL\": Header: module \"[ENQ][1]\", file \"[ENQ][0]\""});
    EXPECT_TRUE(differ.listShown);
    EXPECT_TRUE(state->document.document.working == before);
    // Neither run may raise a message box: equal and differing outcomes are both told in the
    // result dialog alone.
    EXPECT_TRUE(shell.boxes.empty());
}

// Enter presses OK in the result, wherever the focus is: on OK, as the
// dialog opens, or in the list after a click on a line.
TEST_F(MainWindowVerify, EnterPressesOkInTheResult) {
    SetOnlineMenuState(*state, true);
    // kStation counts from the start of the image, while this array starts at the basic
    // parameters, hence the subtraction. The document holds 9, so both passes of the loop find the
    // same single difference.
    plc->Module(2)->rs232.basicParameters[doc::kStation - doc::kBasicParamsOffset] = 8;
    for (const bool inList : {false, true}) {
        SCOPED_TRACE(inList ? "focus in the list" : "focus as it opens");
        bool ended = false;
        // Starts at a value other than the expected 1, so a script that never ran cannot pass the
        // checks after the command.
        int result = -1;
        shell.Then([&](qt::TemplateDialog& d) {
            d.ListSelect(commread::kSlotList, 2);
            d.Check(commread::kAll, true);
            d.OnCommand(commread::kAction, qt::kBnClicked);
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        });
        shell.Then([&](qt::TemplateDialog& d) {
            // Focus and key events need a window that is really on screen, so the dialog is shown
            // and waited for before any input is sent.
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            EXPECT_EQ(d.ListText(verify_id::kDifferences, 0), "Station: module 08, file 09");
            QWidget* target = d.focusWidget();
            if (inList) {
                QWidget* list = d.Item(verify_id::kDifferences);
                // visualRect gives the line's place in viewport coordinates, so the click goes to
                // the viewport and not to the list widget around it.
                const QRect first = static_cast<QAbstractItemView*>(list)->visualRect(
                    static_cast<QAbstractItemView*>(list)->model()->index(0, 0));
                QTest::mouseClick(static_cast<QAbstractItemView*>(list)->viewport(), Qt::LeftButton,
                                  {}, first.center());
                target = d.focusWidget();
                EXPECT_EQ(target, list);
            }
            EXPECT_NE(target, nullptr);
            // The check above does not stop the script, so without a focus widget the key goes to
            // the dialog itself instead of through a null pointer.
            QTest::keyClick(target ? target : &d, Qt::Key_Return);
            // Read before the script returns, so the end and its result 1 come from the Enter key
            // and not from the script's own return value of -1.
            ended = d.HasEnded();
            result = d.EndResult();
            return -1;
        });
        window->OnCommand(res::cmd::kVerify, 0);
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, 1);
    }
}

}  // namespace
}  // namespace velk::test
