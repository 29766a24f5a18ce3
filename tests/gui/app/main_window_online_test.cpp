// The main window's online commands open their dialogs; a read refreshes the panel.

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include <fstream>

#include "document/download_image.h"
#include "document/frame_record.h"
#include "main_window_fixture.h"
#include "online/read_write.h"
#include "online/ui/read_write_dialog.h"
#include "res/menu.h"

namespace velk::test {
namespace {

// Puts a simulated PLC behind the link, so a command runs through its dialog and the port into the
// simulator's modules, where a test can prepare or inspect the data.
class MainWindowOnline : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        sim::PlcConfig c;
        // Slot 2 holds a module from the start; the read and flash tests select that slot in their
        // dialogs.
        c.modules[2] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock);
        p->OpenPort();
        // The plain pointer is taken before the move hands the port to the link. It stays usable
        // for looking at sent data as long as state lives.
        port = p.get();
        state->link.port.SetCurrentPort(std::move(p));
        // Comes last, so that the window starts on a state whose port is already in place.
        Start();
    }
    void TearDown() override {
        // The window was built on *state and goes first. Members of a derived class are destroyed
        // before those of its base, so without these resets plc would be gone while state still
        // held the port that refers to it.
        window.reset();
        state.reset();  // the port goes before the simulator it talks to
    }

    std::unique_ptr<sim::PlcSimulator> plc;
    sim::InProcessPort* port = nullptr;
};

TEST_F(MainWindowOnline, ReadRefreshesThePanel) {
    auto& params = plc->Module(2)->rs422.basicParameters;
    params.fill(0);
    params[0] = 17;  // station
    // The script is queued now and runs when kRead opens its dialog, inside OnCommand. Each option
    // is set explicitly, so the result does not hang on what the dialog had checked when it
    // opened.
    shell.Then([&](qt::TemplateDialog& d) {
        d.ListSelect(commread::kSlotList, 2);
        d.Check(commread::kRs232, false);
        d.Check(commread::kRs422, true);
        d.Check(commread::kBasicParameters, true);
        d.Check(commread::kAll, false);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kRead, 0);
    EXPECT_EQ(shell.dialogNames.back(), "COMMREAD");
    // A new document starts on the RS-232C side, so this value shows that the read also switched
    // the channel.
    EXPECT_EQ(state->document.document.working.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(Panel().ListSelection(panel_id::kStation), 17);
    EXPECT_TRUE(Panel().IsChecked(612)) << "the RS422 side is shown";
}

TEST_F(MainWindowOnline, WriteOpensOnTheRememberedSlotAndRunStopAndTestOpenTheirs) {
    state->choices.writeTarget.slot = 5;
    // Any value other than -1 would do; it makes the reset visible inside the dialog.
    state->choices.writeVersionSlot = 9;
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.GetItemText(commread::kAction), "Write");
        EXPECT_EQ(d.ListSelection(commread::kSlotList), 5);
        EXPECT_EQ(state->choices.writeVersionSlot, -1) << "reset by the Write command";
        // Pressing Write without a slot addresses nothing.
        d.ListSelect(commread::kSlotList, -1);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kWrite, 0);
    // Neither traffic nor a message: without a slot the button has no effect at all.
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(shell.boxes.empty());

    // One script for each of the two dialogs to come; they close at once, since only their names
    // are checked.
    shell.Then([](qt::TemplateDialog&) { return 0; });
    shell.Then([](qt::TemplateDialog&) { return 0; });
    window->OnCommand(res::cmd::kChangeRunStop, 0);
    window->OnCommand(res::cmd::kDiagnosticTest, 0);
    const std::vector<std::string> tail(shell.dialogNames.end() - 3, shell.dialogNames.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"COMMREAD", "COMMOCHANGE", "LOOPBACK"}));
}

// Open Lib, then Flash Memory > Write sends it; Information, Online Change
// Mode and OS Download open their dialogs (OS Download after storing the panel).
TEST_F(MainWindowOnline, FlashModeAndOsCommandsOpenTheirDialogs) {
    std::vector<uint8_t> lib(100, 0x33);
    const std::string path = dir.File("x.lib");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(lib.data()), 100);
    shell.fileNames.push_back(path);
    window->OnCommand(res::cmd::kOpenLib, 0);
    shell.Then([&](qt::TemplateDialog& d) {
        // The dialog has to offer the library that Open Lib has just loaded.
        EXPECT_EQ(d.GetItemText(flash_id::kFile), path);
        d.ListSelect(flash_id::kSlotList, 2);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kFlashWrite, 0);
    ASSERT_TRUE(plc->Module(2)->flash.library.has_value());
    EXPECT_EQ(plc->Module(2)->flash.library->bytes, lib);

    // The edit is on the panel only. IsModified looks at the document, so it turns true once a
    // command has stored the panel there.
    Panel().SetItemText(panel_id::kDelayTime, "77");
    for (int command :
         {res::cmd::kFlashInformation, res::cmd::kOnlineChangeMode, res::cmd::kOsDownload})
        window->OnCommand(command, 0);
    // The four names are the flash write's dialog and those of the three commands in the loop,
    // which have no script and are recorded all the same.
    const std::vector<std::string> tail(shell.dialogNames.end() - 4, shell.dialogNames.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"DLGWRITELIB", "DLGSYSINFO", "DLGSETMODE", "COMOSDOWN"}));
    EXPECT_TRUE(IsModified(state->document)) << "the panel was stored before the OS download";
}

// As a user: open a file whose frames fill records 0 to 2, Write (All) to
// slot 3, New, Read (All) from slot 3, Save; the saved file holds the same
// basic parameters and frames.
TEST_F(MainWindowOnline, WriteAllThenReadAllIntoANewDocumentSavesTheSameFile) {
    // A second module beside the one in slot 2, so the transfer has a target of its own with
    // nothing prepared in it.
    plc->InsertModule(3, "V3.1");
    Image w;
    ResetToDefaults(w);
    w.SetU16(doc::kChannel, kChannel232);
    // Fills the block with 0, 1, 2, 3, 4, 0, 1 and so on, so that shifted or missing bytes show up
    // in the comparison. The station is set after the loop so that the fill cannot replace it.
    for (int i = 0; i < doc::kBasicParamsSize; ++i)
        w.SetU8(doc::kBasicParamsOffset + i, static_cast<uint8_t>(i % 5));
    w.SetU8(doc::kStation, 9);
    const char* names[] = {"ASK", "ANSWER", "PUSH"};
    for (int n = 0; n < 3; ++n) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName(names[n]);
        // Gives the directions 1, 2, 1 for the three frames.
        r.SetDirection(static_cast<uint16_t>(n % 2 + 1));
        // Frame 0 uses segment 1, frame 1 segment 2 and frame 2 segment 3, so the content sits at
        // a different place in each record.
        uint8_t* seg = r.data() + rec::kSegments + kSegmentSize * (n + 1);
        std::memset(seg, 0, kSegmentSize);
        seg[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
        // Copies four characters without a terminator; the size field set next gives the length.
        std::memcpy(seg + rec::kSegData, "DATA", 4);
        seg[rec::kSegSize] = 4;
        r.StoreTo(w, n);
    }
    const std::string original = dir.File("original.frm");
    const std::string copy = dir.File("copy.frm");
    ASSERT_TRUE(WriteFrameFileFrom(original, w, 0, shell, nullptr));

    shell.fileNames.push_back(original);
    window->OnCommand(res::cmd::kOpen, 0);
    ASSERT_EQ(state->document.documentName.Path(), original);

    auto press = [&](int optionId, bool rs232) {
        // The copies taken by [=] are needed because the returned script runs after press has
        // returned, when its parameters are gone.
        return [=](qt::TemplateDialog& d) {
            d.ListSelect(commread::kSlotList, 3);
            if (d.IsEnabled(commread::kRs232)) {
                d.Check(commread::kRs232, rs232);
                d.Check(commread::kRs422, !rs232);
            }
            // Checks exactly the wanted option and clears the other two.
            for (int id : {commread::kBasicParameters, commread::kFrames, commread::kAll})
                d.Check(id, id == optionId);
            d.OnCommand(commread::kAction, qt::kBnClicked);
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        };
    };
    shell.boxes.clear();
    shell.Then(press(commread::kAll, true));
    window->OnCommand(res::cmd::kWrite, 0);
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Send both basic parameter and frame data to Link 3?",
                                        "Completed.", "Completed."}));
    EXPECT_EQ(shell.progressOpened, 2) << "one transfer each for parameters and frames";

    window->OnCommand(res::cmd::kNew, 0);
    ASSERT_TRUE(state->document.documentName.IsUntitled());
    // With no frames left in the document, the three found in the copy can only have come from the
    // module.
    ASSERT_EQ(state->document.document.working.U16(doc::kFrameCountField), 0);

    shell.boxes.clear();
    shell.Then(press(commread::kAll, true));
    window->OnCommand(res::cmd::kRead, 0);
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read basic parameters and frame data in link3 into file?",
                                        "Completed.", "Completed."}));

    shell.fileNames.push_back(copy);
    // The document is untitled after New, so Save asks for a name and takes the queued copy.
    window->OnCommand(res::cmd::kSave, 0);

    Image a, b;
    int32_t portA = 0, portB = 0;
    // Both files are read back from disk, so the comparison covers saving as well as the transfer.
    ASSERT_TRUE(ReadFrameFileInto(original, a, portA, shell, nullptr));
    ASSERT_TRUE(ReadFrameFileInto(copy, b, portB, shell, nullptr));
    EXPECT_EQ(0, std::memcmp(a.data() + doc::kBasicParamsOffset, b.data() + doc::kBasicParamsOffset,
                             doc::kBasicParamsSize));
    EXPECT_EQ(b.U16(doc::kChannel), kChannel232);
    EXPECT_EQ(b.U16(doc::kFrameCountField), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(FrameRecord::From(b, n).Name(), names[n]);
    // The links are computed for both images before the download bytes are built, so the two sides
    // are compared on equal terms.
    ComputeImageLinks(a);
    ComputeImageLinks(b);
    EXPECT_EQ(DownloadImageBytes(b), DownloadImageBytes(a));
}

}  // namespace
}  // namespace velk::test
