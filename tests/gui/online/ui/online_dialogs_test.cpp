// The online dialogs driven as a user would, offscreen, against the
// in-process simulated PLC.

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "document/frame_file.h"
#include "online/read_write.h"
#include "online/ui/link_control_dialog.h"
#include "online/ui/read_write_dialog.h"
#include "online_dialogs_fixture.h"
#include "platform/clock.h"
#include "platform/qt/qt_shell.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using platform::Answer;
using qt::TemplateDialog;

// The tests share one pattern: shell.Then queues a script of user actions, the Run... call opens
// the dialog that plays it, and the checks on the shell's boxes, the port's requests and the
// remembered choices follow once that call returns. A script must therefore be queued before its
// dialog is run.
class OnlineDialogs : public OnlineDialogsFixture {
  protected:
    // A user choosing a slot, a channel and an option, then pressing the action button.
    static void Choose(TemplateDialog& d, int slot, int channelId, int optionId) {
        // The list's row index is the slot number itself, since the rows run from SLOT 0 to SLOT
        // 55.
        d.ListSelect(commread::kSlotList, slot);
        // Zero leaves the channel radios as the dialog set them. The write dialog needs this,
        // because its channel comes from the document and its radios are disabled.
        if (channelId) {
            d.Check(commread::kRs232, channelId == commread::kRs232);
            d.Check(commread::kRs422, channelId == commread::kRs422);
        }
        // Each option is set or cleared explicitly, so a choice remembered from an earlier run
        // can't stay checked beside the new one.
        for (int id : {commread::kBasicParameters, commread::kFrames, commread::kAll})
            d.Check(id, id == optionId);
    }
};

// Seeds the remembered read target with values that differ from the first slot, RS-232 and basic
// parameters, so a dialog that ignored the stored choice would fail here.
TEST_F(OnlineDialogs, ReadDialogShowsTheRememberedChoice) {
    app.choices.readTarget = {17, kChannel422, kOptionFrames};
    // The expectations sit inside the queued script. Without this flag the test would pass
    // silently if the dialog never ran it.
    bool checked = false;
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Read (untitled.frm)");
        EXPECT_EQ(d.GetItemText(commread::kAction), "Read");
        EXPECT_EQ(d.ListCount(commread::kSlotList), 56);
        EXPECT_EQ(d.ListText(commread::kSlotList, 0), "SLOT 0");
        EXPECT_EQ(d.ListText(commread::kSlotList, 55), "SLOT 55");
        EXPECT_EQ(d.ListSelection(commread::kSlotList), 17);
        EXPECT_FALSE(d.IsChecked(commread::kRs232));
        EXPECT_TRUE(d.IsChecked(commread::kRs422));
        EXPECT_FALSE(d.IsChecked(commread::kBasicParameters));
        EXPECT_TRUE(d.IsChecked(commread::kFrames));
        EXPECT_FALSE(d.IsChecked(commread::kAll));
        // The read dialog lets the user pick the channel, unlike the write dialog, which disables
        // these radios.
        EXPECT_TRUE(d.IsEnabled(commread::kRs232));
        checked = true;
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, nullptr);
    EXPECT_TRUE(checked);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"COMMREAD"});
    // Opening and closing the dialog must not touch the link; even a version request would show up
    // here.
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(OnlineDialogs, EnterStartsNoTransferButRunsTheDefaultOfRunStop) {
    // COMMREAD has no default button: Enter is the OK command, which these
    // dialogs ignore. Change Run/Stop's default is Run.
    auto enter = [](TemplateDialog& d) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key synchronously, so its effect is complete before the script
        // presses Close.
        QApplication::sendEvent(&d, &press);
    };
    shell.Then([&](TemplateDialog& d) {
        Choose(d, kNewSlot, commread::kRs232, commread::kBasicParameters);
        enter(d);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, nullptr);
    shell.Then([&](TemplateDialog& d) {
        Choose(d, kNewSlot, 0, commread::kBasicParameters);
        enter(d);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    RunWriteDialog(shell, app.link, app.document, app.choices, &mainWindow);
    // Neither dialog put up a question or sent a request, so Enter did not reach the action button
    // in either of them.
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(port->sent.empty());

    // Must be queued before the dialog runs: Enter triggers Run there, whose question takes this
    // answer, so no start is carried out.
    shell.answers.push_back(Answer::Cancel);  // the Start question
    shell.Then([&](TemplateDialog& d) {
        d.ListSelect(linkctl::kSlotList, kNewSlot);
        enter(d);
        d.OnCommand(linkctl::kRunClose, qt::kBnClicked);
        return 0;
    });
    RunRunStopDialog(shell, app.link, app.choices, &mainWindow);
    // An assertion rather than an expectation, because the next line indexes the first box.
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].Caption(), "Start");
}

// Fills the module's RS-422 parameters with 1 to 30, reads them through the dialog and follows
// them into the working document. The second, cancelled read in the same dialog shows that the
// question comes before any change.
TEST_F(OnlineDialogs, ReadParametersIntoTheDocumentAndRefreshTheWindow) {
    for (uint8_t i = 0; i < 30; ++i)
        plc.Module(kNewSlot)->rs422.basicParameters[i] = i + 1;
    int refreshed = 0;
    shell.Then([&](TemplateDialog& d) {
        Choose(d, kNewSlot, commread::kRs422, commread::kBasicParameters);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        EXPECT_FALSE(d.HasEnded()) << "the dialog stays open after a read";
        // A second read, cancelled at its question, changes nothing.
        shell.answers = {Answer::Cancel};
        // Takes the Cancel queued just above; the first press ran with no scripted answer and went
        // through to completion.
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, [&] { ++refreshed; });

    // The callback fires once for two presses, so only the read that completed refreshes the
    // window.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(app.choices.readTarget.slot, kNewSlot);
    EXPECT_EQ(app.choices.readTarget.channel, kChannel422);
    EXPECT_EQ(app.choices.readTarget.option, kOptionBasicParameters);
    // The read also stores the chosen channel in the document, which is what the write dialog
    // later takes its channel from.
    EXPECT_EQ(app.document.document.working.U16(doc::kChannel), kChannel422);
    // In the document the parameters start at byte 2, so module byte 0 (value 1) lands at byte 2
    // and module byte 29 (value 30) at byte 31.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(app.document.document.working.U8(2 + i), i + 1);
    // The fixture makes the reference a copy of the working image, so the document counts as
    // modified once the read has changed the working one.
    EXPECT_TRUE(IsModified(app.document));
    // The list ends with the second question: a cancelled read adds no "Completed." box.
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read basic parameters in link3 into file?", "Completed.",
                                        "Read basic parameters in link3 into file?"}));
    EXPECT_EQ(shell.boxes[1].Caption(), "Receive Basic Parameters");
    // The boxes belong to the dialog, not to the main window.
    EXPECT_NE(shell.boxes[0].owner, static_cast<platform::WindowRef>(&mainWindow));
}

TEST_F(OnlineDialogs, CancelledReadLeavesTheDocumentAlone) {
    // A frame image of several blocks; Cancel pressed in the progress window.
    std::vector<uint8_t> image(400, 0x41);
    // The first word is the length, low byte first, and doesn't count itself: 400 - 2 = 398,
    // stored as 0x8E, 0x01.
    image[0] = 398 & 0xFF;
    image[1] = 398 >> 8;
    image[2] = 0;
    image[3] = 0;
    plc.Module(kNewSlot)->rs232.frameImage = image;
    // A full copy taken before the transfer, so the comparison afterwards catches a partly stored
    // read anywhere in the image.
    const Image before = app.document.document.working;
    int refreshed = 0;
    // The hook runs while the transfer pumps events, with a running count. Waiting for the third
    // pump puts the cancel in the middle of the transfer, and the null check covers a pump with no
    // progress window.
    shell.onPump = [&](int n) {
        if (n == 3 && shell.lastProgress)
            shell.lastProgress->PressCancel();
    };
    shell.Then([&](TemplateDialog& d) {
        Choose(d, kNewSlot, commread::kRs232, commread::kFrames);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(2, qt::kBnClicked);  // Esc
        return 0;
    });
    RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, [&] { ++refreshed; });
    EXPECT_EQ(refreshed, 0);
    EXPECT_TRUE(app.document.document.working == before);
    // The question is the only box: a cancelled transfer ends without "Completed." and without an
    // error message.
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Read frame data in link3 into file?"});
    const auto req = Requests();
    // Stops the test unless there are exactly three requests, since the next line reads the third.
    // It also shows that no further blocks were asked for after the cancel.
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(req[2][1], '*');
}

TEST_F(OnlineDialogs, PressingReadAgainDuringATransferOnlyBeeps) {
    std::vector<uint8_t> image(200, 0);
    // Length word again: 200 - 2 = 198 fits in the low byte, and the high byte is already zero
    // from the fill.
    image[0] = 198;
    plc.Module(kNewSlot)->rs232.frameImage = image;
    // The pump hook is set up before the dialog exists, so it reaches the dialog through this
    // pointer. The script must assign it before pressing Read, because that press starts the
    // pumping.
    TemplateDialog* dialog = nullptr;
    shell.onPump = [&](int n) {
        // Presses Read from inside the first press's own transfer, while that handler is still on
        // the stack.
        if (n == 2)
            dialog->OnCommand(commread::kAction, qt::kBnClicked);
    };
    shell.Then([&](TemplateDialog& d) {
        dialog = &d;
        Choose(d, kNewSlot, commread::kRs232, commread::kFrames);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        return 0;
    });
    RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, nullptr);
    EXPECT_EQ(shell.beeps, 1);
    // One question and one completion: the second press was refused before it could ask anything.
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read frame data in link3 into file?", "Completed."}));
    // The requests of a single transfer; a nested one would have added its own.
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(OnlineDialogs, WriteDialogLocksTheChannelToTheDocument) {
    app.document.document.working.SetU16(doc::kChannel, kChannel422);
    app.document.documentName.SetPath("/tmp/line.frm");
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Write (/tmp/line.frm)");
        EXPECT_EQ(d.GetItemText(commread::kAction), "Write");
        EXPECT_FALSE(d.IsChecked(commread::kRs232));
        EXPECT_TRUE(d.IsChecked(commread::kRs422));
        // The group is disabled together with both radios, so the user can't send the parameters
        // to a channel other than the document's.
        for (int id : {commread::kRs232, commread::kRs422, commread::kTypeGroup})
            EXPECT_FALSE(d.IsEnabled(id)) << id;
        // With no write choice stored beforehand, basic parameters is the option checked at the
        // start.
        EXPECT_TRUE(d.IsChecked(commread::kBasicParameters));
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    RunWriteDialog(shell, app.link, app.document, app.choices, &mainWindow);
    // A channel word of neither side checks neither radio.
    app.document.document.working.SetU16(doc::kChannel, 485);
    shell.Then([&](TemplateDialog& d) {
        EXPECT_FALSE(d.IsChecked(commread::kRs232));
        EXPECT_FALSE(d.IsChecked(commread::kRs422));
        return 0;
    });
    RunWriteDialog(shell, app.link, app.document, app.choices, &mainWindow);
}

// A path longer than the title bar loses its middle: the file name and the
// command's word stay in view.
TEST_F(OnlineDialogs, LongPathsInTheCaptionsLoseTheirMiddle) {
    // 159 characters in all, with distinct filler letters in the middle folders and a recognisable
    // start and end.
    const std::string path = "/tmp/" + std::string(40, 'a') + "/" + std::string(60, 'b') + "/" +
                             std::string(40, 'c') + "/example.frm";
    app.document.documentName.SetPath(path);
    for (const char* word : {"Read", "Write"}) {
        SCOPED_TRACE(word);
        shell.Then([&](TemplateDialog& d) {
            // The title is measured against the dialog's width below, so the dialog is shown and
            // pending events are processed first to let its size settle.
            d.show();
            QApplication::processEvents();
            const QString title = d.windowTitle();
            EXPECT_TRUE(title.startsWith(QString::fromLatin1(word) + " (/tmp/"))
                << title.toStdString();
            EXPECT_TRUE(title.endsWith("example.frm)")) << title.toStdString();
            // U+2026 is the single ellipsis character, not three dots.
            EXPECT_TRUE(title.contains(QChar(0x2026)));
            EXPECT_LE(qt::MessageBoxMinimumWidth(title), d.width()) << "fits the title bar";
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        });
        if (std::string(word) == "Read")
            RunReadDialog(shell, app.link, app.document, app.choices, &mainWindow, nullptr);
        else
            RunWriteDialog(shell, app.link, app.document, app.choices, &mainWindow);
    }
}

// Each case sends the same document to a module and compares the boxes in order, which pins the
// order of the gates: the timeset notice, the question, then the baud rate check. A refusal
// therefore comes after the user has already agreed to send.
TEST_F(OnlineDialogs, WriteRunsTheGatesInOrder) {
    struct Case {
        const char* what;
        int optionId;
        int slot;
        int channel;  // of the document, and CurrentChannel
        int baud;
        std::vector<std::string> texts;
        // Whether the basic parameters reached the module, not whether the send succeeded: the
        // frames case completes and still has false here.
        bool written;
    };
    const std::string timeset = "Timeset is supplied from Velk I/F Module V3.0.";
    // The baud limits depend on module, option and channel. On the old module code 9 is refused
    // for basic parameters, code 10 passes for frames alone, and code 8 passes on 232 but is
    // refused on 422. Sending both kinds of data gives one "Completed." for each.
    const Case cases[] = {
        {"new module, 57600",
         commread::kBasicParameters,
         kNewSlot,
         232,
         9,
         {"Send basic parameter to Link 3?", "Completed."},
         true},
        {"old module, 38400",
         commread::kBasicParameters,
         kOldSlot,
         232,
         7,
         {timeset, "Send basic parameter to Link 5?", "Completed."},
         true},
        {"old module, 57600",
         commread::kBasicParameters,
         kOldSlot,
         232,
         9,
         {timeset, "Send basic parameter to Link 5?",
          "Over 57600bps is supported from Velk I/F Module V3.0."},
         false},
        {"frames, old module, 115200",
         commread::kFrames,
         kOldSlot,
         232,
         10,
         {"Send frame data to Link 5?", "Completed."},
         false},
        {"all, old module, 232 at 76800",
         commread::kAll,
         kOldSlot,
         232,
         8,
         {timeset, "Send both basic parameter and frame data to Link 5?", "Completed.",
          "Completed."},
         true},
        {"all, old module, 422 at 76800",
         commread::kAll,
         kOldSlot,
         422,
         8,
         {timeset, "Send both basic parameter and frame data to Link 5?",
          "57600bps and 115200bps is supported from Velk I/F Module V3.0."},
         false},
    };
    // Document bytes 2 to 31 become 0x50 to 0x6D, so a sent block is told apart from the zeros
    // each case starts with.
    for (int i = 0; i < 30; ++i)
        app.document.document.working.SetU8(2 + i, static_cast<uint8_t>(0x50 + i));
    for (const Case& c : cases) {
        shell.boxes.clear();
        port->sent.clear();
        // Several cases use the same module and channel, so the parameters are zeroed and the
        // channel set running again; otherwise an earlier case's result could satisfy a later one.
        sim::ChannelState& ch = plc.Module(c.slot)->Channel(c.channel);
        ch.basicParameters.fill(0);
        ch.running = true;
        app.document.document.working.SetU16(doc::kChannel, static_cast<uint16_t>(c.channel));
        app.choices.currentChannel = c.channel;
        app.choices.requestedBaudCode = c.baud;
        shell.Then([&](TemplateDialog& d) {
            Choose(d, c.slot, 0, c.optionId);
            d.OnCommand(commread::kAction, qt::kBnClicked);
            // The cast holds because RunWriteDialog opens a WriteDialog. The slot whose version
            // was read must be the one being written, as the baud check depends on that version.
            EXPECT_EQ(static_cast<WriteDialog&>(d).VersionSlot(), c.slot);
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        });
        RunWriteDialog(shell, app.link, app.document, app.choices, &mainWindow);
        EXPECT_EQ(shell.Texts(), c.texts) << c.what;
        // The module's byte 0 comes from document byte 2, hence 0x50 when written; the zero from
        // the reset shows that nothing arrived.
        EXPECT_EQ(ch.basicParameters[0], c.written ? 0x50 : 0) << c.what;
        // Holds for the refused cases too: the channel has been stopped by then and stays stopped
        // although no parameters were sent.
        EXPECT_FALSE(ch.running) << c.what << ": stopped before the send";
        EXPECT_EQ(app.choices.writeTarget.slot, c.slot);
        EXPECT_EQ(app.choices.writeTarget.channel, c.channel);
    }
}

TEST_F(OnlineDialogs, RunStopDialogStartsAndStopsTheChosenChannel) {
    app.choices.runStopTarget = {kNewSlot, kChannel422, 1};
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.ListCount(linkctl::kSlotList), 56);
        EXPECT_EQ(d.ListText(linkctl::kSlotList, 10), "LINK 10");
        EXPECT_EQ(d.ListSelection(linkctl::kSlotList), kNewSlot);
        EXPECT_TRUE(d.IsChecked(linkctl::kRunRs422));
        EXPECT_FALSE(d.IsChecked(linkctl::kRunRs232));
        // Pressed without touching the controls, so this stop acts on the remembered target, slot
        // 3 on RS-422.
        d.OnCommand(linkctl::kStop, qt::kBnClicked);
        d.ListSelect(linkctl::kSlotList, kOldSlot);
        d.Check(linkctl::kRunRs422, false);
        d.Check(linkctl::kRunRs232, true);
        d.OnCommand(linkctl::kStop, qt::kBnClicked);
        d.OnCommand(linkctl::kRun, qt::kBnClicked);
        d.OnCommand(linkctl::kRunClose, qt::kBnClicked);
        return 0;
    });
    RunRunStopDialog(shell, app.link, app.choices, &mainWindow);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"COMMOCHANGE"});
    EXPECT_FALSE(plc.Module(kNewSlot)->rs422.running);
    EXPECT_TRUE(plc.Module(kOldSlot)->rs232.running);
    // Each command is preceded by an rs request to the same slot. In the z requests the digits
    // after the command are the slot and then the channel, 00 for RS-232 and 01 for RS-422: z10301
    // stops slot 3's RS-422, and z30500 starts slot 5's RS-232.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"rs0304000C", "z10301", "rs0504000C", "z10500",
                                                    "rs0504000C", "z30500"}));
    // The old module's version is read without a word about it.
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{
                  "Do you stop the communication with rs422 port in link 3?", "Stop Link End.",
                  "Do you stop the communication with rs232 port in link 5?", "Stop Link End.",
                  "Do you start the communication with rs232 port in link 5?", "Start Link End."}));
    // The target of the last command replaces the seeded one, so the next opening would start from
    // slot 5 on RS-232.
    EXPECT_EQ(app.choices.runStopTarget.slot, kOldSlot);
    EXPECT_EQ(app.choices.runStopTarget.channel, kChannel232);
}

TEST_F(OnlineDialogs, LoopbackDialogRunsTheTest) {
    // Set on slot 5's RS-422 channel alone, so one run of the dialog covers both a passing and a
    // failing test.
    plc.Module(kOldSlot)->rs422.loopbackNakCode = 0x4A;
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Diagnostic Test");
        // Nothing was stored for this dialog, so it opens on slot 0 with RS-232.
        EXPECT_EQ(d.ListSelection(linkctl::kSlotList), 0);
        EXPECT_TRUE(d.IsChecked(linkctl::kTestRs232));
        d.ListSelect(linkctl::kSlotList, kNewSlot);
        d.OnCommand(linkctl::kTest, qt::kBnClicked);
        d.ListSelect(linkctl::kSlotList, kOldSlot);
        d.Check(linkctl::kTestRs232, false);
        d.Check(linkctl::kTestRs422, true);
        d.OnCommand(linkctl::kTest, qt::kBnClicked);
        d.OnCommand(linkctl::kTestClose, qt::kBnClicked);
        return 0;
    });
    RunLoopbackDialog(shell, app.link, app.choices, &mainWindow);
    // The loopback uses the same z1 command as a stop, told apart by its last digits: 02 for
    // RS-232 and 03 for RS-422, where a stop sends 00 and 01.
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"rs0304000C", "z10302", "rs0504000C", "z10503"}));
    EXPECT_EQ(
        shell.Texts(),
        (std::vector<std::string>{
            "Do you start the diagnostic test with rs232 port in link 3?", "Loopback complete.",
            "Do you start the diagnostic test with rs422 port in link 5?", "Loopback failed."}));
    // The target is remembered even though its test failed.
    EXPECT_EQ(app.choices.loopbackTarget.slot, kOldSlot);
    EXPECT_EQ(app.choices.loopbackTarget.channel, kChannel422);
}

}  // namespace
}  // namespace velk::test
