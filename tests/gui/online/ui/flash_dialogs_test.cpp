// The OS download, its waiting window, Write Library, System Information and
// Online Change Mode, driven as a user would, offscreen, against the
// in-process simulated PLC on the fake clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/open_lib.h"
#include "document/frame_file.h"
#include "link/crc16.h"
#include "online/ui/change_mode_dialog.h"
#include "online/ui/flash_memory_dialogs.h"
#include "online/ui/os_download_dialog.h"
#include "online_dialogs_fixture.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using platform::Answer;
using qt::TemplateDialog;

class FlashDialogs : public OnlineDialogsFixture {
  protected:
    size_t CountRequests(const std::string& prefix) const {
        size_t n = 0;
        // rfind with position 0 can match only at the start, so this counts requests that begin
        // with the prefix. The comparison adds 0 or 1.
        for (const auto& r : Requests())
            n += r.rfind(prefix, 0) == 0;
        return n;
    }
    bool Shown(const std::string& text) const {
        for (const auto& t : shell.Texts())
            if (t == text)
                return true;
        return false;
    }

    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the path is returned. Writing the same name again replaces the contents.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Neighbouring bytes differ and the values wrap at 256: with seed 1 they run 1, 14, 27, and
    // index 20 gives 261, stored as 5. A lost, repeated or shifted block would therefore change
    // the comparison.
    static std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<uint8_t>(seed + i * 13);
        return v;
    }
    // Puts the kind in byte 17 and the text from byte 22, over a field zeroed up to byte 63. So n
    // must be at least 64, and the text should stay within those 42 bytes to leave the pattern
    // after it intact.
    static std::vector<uint8_t> Library(size_t n, uint8_t kind, const std::string& text) {
        std::vector<uint8_t> lib = Bytes(n, 9);
        lib[17] = kind;
        std::fill(lib.begin() + 22, lib.begin() + 64, 0);
        std::copy(text.begin(), text.end(), lib.begin() + 22);
        return lib;
    }

    // Dereferences the simulator's pointer, so the slot must hold a module. Slot 0, which these
    // tests use as the empty one, must not be passed.
    sim::ModuleState& Module(int slot = kNewSlot) { return *plc.Module(slot); }
};

// --- OS download -----------------------------------------------------------

class OsDownloadDialogs : public FlashDialogs {
  protected:
    int Run() {
        return RunOsDownloadDialog(shell, app.link, app.document, app.choices, app.fileDialog,
                                   &mainWindow);
    }
    // The user picks slot and presses Download, then closes the dialog.
    void Download(int slot) {
        shell.Then([slot](TemplateDialog& d) {
            d.ListSelect(osdown_id::kSlotList, slot);
            d.OnCommand(osdown_id::kDownload, qt::kBnClicked);
            d.OnCommand(osdown_id::kClose, qt::kBnClicked);
            return 0;
        });
    }
};

TEST_F(OsDownloadDialogs, OpensOnTheRememberedSlotWithTheDocumentsCaption) {
    // A value other than 0, so a dialog that simply opened on the first entry would fail.
    app.choices.osTarget.slot = 12;
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "OS Download (untitled.frm)");
        EXPECT_EQ(d.ListCount(osdown_id::kSlotList), 56);
        EXPECT_EQ(d.ListText(osdown_id::kSlotList, 0), "SLOT 0");
        EXPECT_EQ(d.ListText(osdown_id::kSlotList, 55), "SLOT 55");
        EXPECT_EQ(d.ListSelection(osdown_id::kSlotList), 12);
        EXPECT_TRUE(d.HasFocus(osdown_id::kSlotList));
        EXPECT_EQ(d.GetItemText(osdown_id::kDownload), "Download");
        d.OnCommand(osdown_id::kClose, qt::kBnClicked);
        return 0;
    });
    Run();
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(OsDownloadDialogs, DownloadAsksThenSendsHeaderAndImageThenWaitsSevenTicks) {
    app.choices.currentChannel = kChannel422;
    const auto image = Bytes(1000);
    // Queued as the user's answer to the file dialog, which Download opens while its script is
    // running.
    shell.fileNames.push_back(WriteFile("new.bin", image));
    Download(kNewSlot);
    bool waited = false;
    // Scripts are used in order: Download queued the one for the download dialog, and this one
    // serves the waiting window that follows it.
    shell.Then([&](TemplateDialog& d) {
        // A cast to a reference throws if another kind of dialog appears, so the test fails here
        // and not on a null pointer.
        auto& wait = dynamic_cast<CWaitingDlg&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Write on flash memory");
        EXPECT_TRUE(wait.TimerRunning());
        EXPECT_EQ(d.ProgressPos(osdown_id::kWaitProgress), 0);
        // The timer is driven by hand, so no real time passes. The window must stay open through
        // tick 6 and end itself on tick 7.
        for (int tick = 1; tick <= 7; ++tick) {
            wait.OnTimer();
            EXPECT_EQ(d.ProgressPos(osdown_id::kWaitProgress), tick);
            QCoreApplication::processEvents();
            EXPECT_EQ(d.HasEnded(), tick == 7) << tick;
        }
        EXPECT_FALSE(wait.TimerRunning());
        waited = true;
        return 5;
    });
    Run();

    EXPECT_TRUE(waited);
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"COMOSDOWN", "908"}));
    EXPECT_EQ(shell.fileDialogs.at(0).pattern, "*.bin");
    EXPECT_EQ(shell.fileDialogs.at(0).filterText, "OS Files (*.BIN)");
    // The order matters: the question comes before the transfer and the completion after it.
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Download selected OS file to Link 3?");
    EXPECT_FALSE(shell.boxes[0].spec.caption.has_value()) << "the system's caption";
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(shell.boxes[1].spec.text, "Completed.");
    EXPECT_EQ(shell.boxes[1].Caption(), "OS Download completed.");
    ASSERT_TRUE(Module().flash.os.has_value());
    EXPECT_EQ(Module().flash.os->image, image);
    // The header announced E8 03 00 00; 17 image blocks followed it.
    EXPECT_EQ(CountRequests("z20388"), 1u);
    // Seventeen blocks for 1000 bytes: sixteen full ones and a shorter last one.
    EXPECT_EQ(CountRequests("z20377"), 17u);
    // The target is remembered after a download, which is where the dialog takes its slot from
    // when it next opens.
    EXPECT_EQ(app.choices.osTarget.slot, kNewSlot);
    EXPECT_EQ(app.choices.osTarget.channel, kChannel422);
    EXPECT_EQ(app.choices.osTarget.option, 1);
}

TEST_F(OsDownloadDialogs, WhatEndsTheCommandBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        int slot;
        std::function<void()> arrange;
        std::vector<std::string> texts;
        size_t fileDialogs;
    };
    const Case cases[] = {
        {"older module",
         kOldSlot,
         [] {},
         {"OS Download is available from Velk I/F Module V3.0."},
         0},
        {"file dialog cancelled",
         kNewSlot,
         [&] { shell.fileNames.push_back(std::nullopt); },
         {},
         1},
        {"question declined",
         kNewSlot,
         [&] {
             shell.fileNames.push_back(WriteFile("os.bin", Bytes(100)));
             shell.answers.push_back(Answer::Cancel);
         },
         {"Download selected OS file to Link 3?"},
         1},
        {"empty file",
         kNewSlot,
         [&] { shell.fileNames.push_back(WriteFile("empty.bin", {})); },
         {"Download selected OS file to Link 3?", os_text::kEmptyFile},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->sent.clear();
        shell.boxes.clear();
        shell.fileDialogs.clear();
        shell.dialogNames.clear();
        c.arrange();
        Download(c.slot);
        Run();
        EXPECT_EQ(shell.Texts(), c.texts);
        EXPECT_EQ(shell.fileDialogs.size(), c.fileDialogs);
        // Only the version exchange went out; no waiting window followed.
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_EQ(Requests().at(0).substr(0, 2), "rs");
        EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"COMOSDOWN"});
    }
    EXPECT_FALSE(Module().flash.os.has_value());
}

TEST_F(OsDownloadDialogs, FailedOrCancelledImageShowsNoCompletionButTheWaitStillFollows) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* failureText;  // nullptr: nothing but the question
    };
    const Case cases[] = {
        {"NAK on the header",
         [&] {
             plc.AddFault({sim::FaultKind::Nak, sim::RequestKind::BlockWrite, 1, 0x02});
         },
         "NAK occurred. Check Communication Channel and Slot Number."},
        {"cancel during the image",
         [&] {
             shell.onPump = [&](int n) {
                 if (n == 4 && shell.lastProgress)  // header, then the third image block
                     shell.lastProgress->PressCancel();
             };
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.boxes.clear();
        shell.dialogNames.clear();
        shell.pumps = 0;
        shell.onPump = nullptr;
        plc.ClearFaults();
        c.arrange();
        shell.fileNames.push_back(WriteFile("os.bin", Bytes(1000)));
        Download(kNewSlot);
        Run();
        EXPECT_FALSE(Shown("Completed."));
        if (c.failureText)
            EXPECT_TRUE(Shown(c.failureText));
        else
            EXPECT_EQ(shell.Texts(),
                      std::vector<std::string>{"Download selected OS file to Link 3?"});
        EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"COMOSDOWN", "908"}));
        EXPECT_FALSE(Module().flash.os.has_value()) << "the module keeps the OS it had";
        port->ClosePort();
        port->OpenPort();
    }
}

TEST_F(OsDownloadDialogs, EscEndsTheWaitEarlier) {
    // Driven directly, without the shell: the dialog is made modal and initialised by hand before
    // its timer handler is called.
    CWaitingDlg wait(&mainWindow);
    wait.BeginModal();
    wait.Initialise();
    for (int i = 0; i < 3; ++i)
        wait.OnTimer();
    EXPECT_FALSE(wait.HasEnded());
    wait.OnCommand(qt::kIdCancel, qt::kBnClicked);  // what Esc and the close box raise
    EXPECT_TRUE(wait.HasEnded());
    EXPECT_EQ(wait.EndResult(), 0);
    // Three ticks out of the seven needed, so it was the cancel that ended the window and not the
    // timer.
    EXPECT_EQ(wait.TickCount(), 3);
}

// --- Write Library ---------------------------------------------------------

class WriteLibDialogs : public FlashDialogs {
  protected:
    // Opening a library is separate from writing it: the result is kept in app.library, and later
    // runs use it without asking for a file.
    void Load(const std::string& path) {
        shell.fileNames.push_back(path);
        OpenLib(shell, app.fileDialog, &mainWindow, app.library);
    }
    int Run(std::function<void(TemplateDialog&)> drive) {
        shell.Then([drive](TemplateDialog& d) {
            drive(d);
            // The dialog stays open after OK, so the helper closes it once the driver is done.
            // Drivers must not close it themselves.
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        return RunWriteLibDialog(shell, app.link, app.library, &mainWindow);
    }
};

TEST_F(WriteLibDialogs, NothingLoadedOrNoSlotSendsNothing) {
    // First half: a slot is chosen but nothing is loaded.
    Run([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Write Library");
        EXPECT_EQ(d.ListCount(flash_id::kSlotList), 56);
        EXPECT_EQ(d.ListText(flash_id::kSlotList, 55), "LINK 55");
        EXPECT_EQ(d.ListSelection(flash_id::kSlotList), 0);
        EXPECT_EQ(d.GetItemText(flash_id::kFile), "");
        d.ListSelect(flash_id::kSlotList, kNewSlot);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
    });
    // Second half: a library is loaded but the selection is removed. The checks at the end cover
    // both halves, which must send nothing and show no message.
    Load(WriteFile("a.lib", Library(100, 5, "DESC")));
    Run([&](TemplateDialog& d) {
        d.ListSelect(flash_id::kSlotList, -1);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
    });
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(WriteLibDialogs, WritesTheLibraryAsLoadedEvenWhenTheFileChangedSince) {
    // The text has 34 characters, more than the dialog shows, so the cut can be told from the end
    // of the text.
    const auto lib = Library(1000, 0x05, "A LIBRARY DESCRIPTION THAT IS LONG");
    const std::string path = WriteFile("one.lib", lib);
    Load(path);
    // Changed on disk after Open Lib: neither its header nor its data is taken.
    WriteFile("one.lib", Library(500, 0x09, "ANOTHER ONE"));
    std::vector<std::string> windows;  // the open window's title at each block
    shell.onPump = [&](int) {
        // The pump hook runs while a block is under way, so each entry records which window, if
        // there was one, was open at that moment.
        windows.push_back(shell.lastProgress ? shell.lastProgress->title : "none");
    };
    Run([&](TemplateDialog& d) {
        EXPECT_EQ(d.GetItemText(flash_id::kFile), path);
        // The cut falls right after the space: "A", a space, "LIBRARY", a space and "DESCRIPTION"
        // make 21 characters, and the next space is the 22nd.
        EXPECT_EQ(d.GetItemText(flash_id::kDescription), "A LIBRARY DESCRIPTION ") << "22 bytes";
        d.ListSelect(flash_id::kSlotList, kNewSlot);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        EXPECT_FALSE(d.HasEnded()) << "stays open";
    });
    ASSERT_TRUE(Module().flash.library.has_value());
    // The whole file image is compared, header included, against the bytes loaded first. The 500
    // bytes written later would differ in length, kind and text.
    EXPECT_EQ(Module().flash.library->bytes, lib);
    EXPECT_EQ(Module().flash.library->kindByte, 0x05);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Transmiting library information ended.");
    EXPECT_EQ(shell.boxes[0].Caption(), "Communication Complete");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    // The information block without a window, the 17 data blocks with one.
    ASSERT_EQ(windows.size(), 18u);
    EXPECT_EQ(windows.front(), "none");
    EXPECT_EQ(windows.back(), "Transmiting");
    EXPECT_EQ(shell.progressOpened, 1);
}

TEST_F(WriteLibDialogs, FailuresShowWriteLibraryFailedAndACancelNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> texts;
        size_t dataBlocks;
    };
    const Case cases[] = {
        {"information block refused",
         [&] {
             plc.AddFault({sim::FaultKind::Nak, sim::RequestKind::BlockWrite, 1, 0x02});
         },
         {"Write Library failed."},
         0},
        {"data broken off",
         [&] {
             plc.AddFault({sim::FaultKind::BreakOff, sim::RequestKind::BlockWrite, 1, 3});
         },
         {"Write Library failed."},
         4},
        {"data cancelled",
         [&] {
             shell.onPump = [&](int n) {
                 if (n == 3 && shell.lastProgress)
                     shell.lastProgress->PressCancel();
             };
         },
         {},
         1},
    };
    Load(WriteFile("lib.lib", Library(1000, 1, "X")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->sent.clear();
        shell.boxes.clear();
        shell.pumps = 0;
        shell.onPump = nullptr;
        plc.ClearFaults();
        c.arrange();
        Run([&](TemplateDialog& d) {
            d.ListSelect(flash_id::kSlotList, kNewSlot);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
        });
        EXPECT_EQ(shell.Texts(), c.texts);
        for (const auto& b : shell.boxes)
            EXPECT_EQ(b.Caption(), "Communication Error");
        // Data blocks acknowledged or sent before the end (the cancel form aside).
        EXPECT_EQ(CountRequests("z20322"), c.dataBlocks);
        EXPECT_FALSE(Module().flash.library.has_value());
        port->ClosePort();
        port->OpenPort();
    }
}

// --- System Information ----------------------------------------------------

class SysInfoDialogs : public FlashDialogs {
  protected:
    // Reads with Library or OS chosen; the description shown afterwards.
    std::string Read(int slot, bool os) {
        // Filled in by the script, which runs inside RunSysInfoDialog below, so capturing it by
        // reference is valid.
        std::string shown;
        shell.Then([&](TemplateDialog& d) {
            // A marker text. If it is still there after the read, the dialog left the description
            // alone; an empty field could not show that.
            d.SetItemText(flash_id::kDescription, "before");
            d.ListSelect(flash_id::kSlotList, slot);
            // Both buttons are set, so exactly one is checked whichever was checked when the
            // dialog opened.
            d.Check(flash_id::kLibrary, !os);
            d.Check(flash_id::kOs, os);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            // Read while the dialog is still open and before Cancel is pressed.
            shown = d.GetItemText(flash_id::kDescription);
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        RunSysInfoDialog(shell, app.link, &mainWindow);
        return shown;
    }
};

TEST_F(SysInfoDialogs, OpensWithLibraryChecked) {
    shell.Then([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "System Information");
        EXPECT_EQ(d.ListSelection(flash_id::kSlotList), 0);
        EXPECT_EQ(d.ListText(flash_id::kSlotList, 3), "LINK 3");
        EXPECT_TRUE(d.IsChecked(flash_id::kLibrary));
        EXPECT_FALSE(d.IsChecked(flash_id::kOs));
        return 0;
    });
    RunSysInfoDialog(shell, app.link, &mainWindow);
    // Opening alone sends nothing; the module is contacted only when the user asks for a read.
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(SysInfoDialogs, ShowsTheDescriptionOfEitherKind) {
    sim::StoredLibrary stored;
    stored.description = "LIB OF THE MODULE";
    Module().flash.library = stored;
    struct Case {
        bool os;
        const char* text;
        const char* request;  // the command block's tail: sub-command and kind
    };
    for (const Case c :
         {Case{false, "LIB OF THE MODULE", "F401"}, Case{true, "Velk I/F OS V3.1", "F402"}}) {
        SCOPED_TRACE(c.os);
        shell.boxes.clear();
        port->sent.clear();
        EXPECT_EQ(Read(kNewSlot, c.os), c.text);
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text, "Receiving library information ended.");
        EXPECT_EQ(shell.boxes[0].Caption(), "Communication Complete");
        ASSERT_GE(Requests().size(), 2u);
        EXPECT_NE(Requests()[0].find(std::string(64, '0') + c.request), std::string::npos);
    }
}

TEST_F(SysInfoDialogs, AnyFailureShowsNoReponseAndKeepsTheText) {
    struct Case {
        const char* name;
        sim::Fault fault;
        int slot;
    };
    const Case cases[] = {
        {"no module", {sim::FaultKind::Nak, sim::RequestKind::Any, 0, 0}, 0},
        {"command block lost",
         {sim::FaultKind::NoReply, sim::RequestKind::BlockWrite, 1, 0},
         kNewSlot},
        {"answer lost", {sim::FaultKind::NoReply, sim::RequestKind::BlockRead, 1, 0}, kNewSlot},
        {"answer malformed",
         {sim::FaultKind::BlockCount, sim::RequestKind::BlockRead, 1, 5},
         kNewSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.boxes.clear();
        plc.ClearFaults();
        if (c.fault.count > 0)
            plc.AddFault(c.fault);
        EXPECT_EQ(Read(c.slot, true), "before");
        EXPECT_EQ(shell.Texts(), std::vector<std::string>{"No Reponse"});
        EXPECT_EQ(shell.boxes.at(0).Caption(), "Communication Error");
        port->ClosePort();
        port->OpenPort();
    }
}

// --- Online Change Mode ----------------------------------------------------

constexpr int kUser232 = 845, kDedicated232 = 846, kLibrary232 = 847, kOberix232 = 848,
              kRtu232 = 849, kAscii232 = 850;
constexpr int kUser422 = 851, kDedicated422 = 852, kLibrary422 = 853, kRtu422 = 854,
              kAscii422 = 855;
// The order of these two tables is also the order in which Disabled returns its ids, so the
// expected lists have to follow it.
constexpr int kAll232[] = {kUser232, kDedicated232, kLibrary232, kOberix232, kRtu232, kAscii232};
constexpr int kAll422[] = {kUser422, kDedicated422, kLibrary422, kRtu422, kAscii422};

class ChangeModeDialogs : public FlashDialogs {
  protected:
    void Run(std::function<void(TemplateDialog&)> drive) {
        shell.Then([drive](TemplateDialog& d) {
            drive(d);
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        RunChangeModeDialog(shell, app.link, &mainWindow);
    }
    // Returns 0 when no button is checked, its id when exactly one is, and -1 for more. Once at -1
    // it stays there, since -1 also counts as true. The length n must match the array, as in the
    // two wrappers below.
    static int Checked(const TemplateDialog& d, const int* ids, size_t n) {
        int found = 0;
        for (size_t i = 0; i < n; ++i)
            if (d.IsChecked(ids[i]))
                found = found ? -1 : ids[i];  // -1: more than one
        return found;
    }
    static int Checked232(const TemplateDialog& d) { return Checked(d, kAll232, 6); }
    static int Checked422(const TemplateDialog& d) { return Checked(d, kAll422, 5); }
    static std::vector<int> Disabled(const TemplateDialog& d) {
        std::vector<int> out;
        for (int id : kAll232)
            if (!d.IsEnabled(id))
                out.push_back(id);
        for (int id : kAll422)
            if (!d.IsEnabled(id))
                out.push_back(id);
        return out;
    }
    // Selecting an entry and telling the dialog about it are separate calls here. The version rule
    // is tested through the notification, so a bare ListSelect is not enough for it.
    static void Select(TemplateDialog& d, int slot) {
        d.ListSelect(set_mode_id::kSlotList, slot);
        d.OnCommand(set_mode_id::kSlotList, qt::kSelChange);
    }
    static void Click(TemplateDialog& d, int id) {
        // The button is checked first because the handler reads its state. The partner button is
        // not cleared here, so callers switching between Interlock and Stand Alone do that
        // themselves.
        d.Check(id, true);
        d.OnCommand(id, qt::kBnClicked);
    }
};

TEST_F(ChangeModeDialogs, OpensOnTheDefaultsWithTheVersionRuleOfSlotZero) {
    Run([&](TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Online Change Mode");
        EXPECT_EQ(d.ListCount(set_mode_id::kSlotList), 56);
        EXPECT_EQ(d.ListText(set_mode_id::kSlotList, 0), "LINK 0");
        EXPECT_EQ(d.ListSelection(set_mode_id::kSlotList), 0);
        EXPECT_EQ(d.ListCount(set_mode_id::kLocationList), 2);
        EXPECT_EQ(d.ListText(set_mode_id::kLocationList, 1), "Remote");
        EXPECT_EQ(d.ListSelection(set_mode_id::kLocationList), 0);
        EXPECT_TRUE(d.HasFocus(set_mode_id::kSlotList));
        EXPECT_EQ(Checked232(d), kUser232);
        EXPECT_EQ(Checked422(d), kUser422);
        EXPECT_TRUE(d.IsChecked(set_mode_id::kStandAlone));
        EXPECT_FALSE(d.IsChecked(set_mode_id::kInterlock));
        // Slot 0 is empty: no version (-1), so Library on and Modbus off.
        EXPECT_EQ(Disabled(d), (std::vector<int>{kRtu232, kAscii232, kRtu422, kAscii422}));
        EXPECT_EQ(d.GetItemText(set_mode_id::kStatusLine), "");
    });
    EXPECT_TRUE(shell.boxes.empty()) << "a missing version is not reported";
}

TEST_F(ChangeModeDialogs, VersionRuleWhenASlotIsChosen) {
    struct Case {
        const char* name;
        int slot;
        int check232, check422;  // set before the slot is chosen
        bool interlock;
        int expect232, expect422;
        std::vector<int> disabled;
    };
    const std::vector<int> all422(std::begin(kAll422), std::end(kAll422));
    std::vector<int> v3Interlock = {kLibrary232};
    v3Interlock.insert(v3Interlock.end(), all422.begin(), all422.end());
    std::vector<int> v2Interlock = {kRtu232, kAscii232};
    v2Interlock.insert(v2Interlock.end(), all422.begin(), all422.end());
    const Case cases[] = {
        {"V3: Library moves to User",
         kNewSlot,
         kLibrary232,
         kDedicated422,
         false,
         kUser232,
         kDedicated422,
         {kLibrary232, kLibrary422}},
        {"V2: Modbus moves to User",
         kOldSlot,
         kRtu232,
         kAscii422,
         false,
         kUser232,
         kUser422,
         {kRtu232, kAscii232, kRtu422, kAscii422}},
        {"no version: Modbus checks stay",
         0,
         kAscii232,
         kRtu422,
         false,
         kAscii232,
         kRtu422,
         {kRtu232, kAscii232, kRtu422, kAscii422}},
        {"V3 with Interlock", kNewSlot, kDedicated232, kUser422, true, kDedicated232, kUser422,
         v3Interlock},
        {"V2 with Interlock", kOldSlot, kUser232, kUser422, true, kUser232, kUser422, v2Interlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](TemplateDialog& d) {
            if (c.interlock) {
                Click(d, set_mode_id::kInterlock);
                d.Check(set_mode_id::kStandAlone, false);
                EXPECT_FALSE(d.IsEnabled(set_mode_id::kRs422Group));
            }
            for (int id : kAll232)
                d.Check(id, id == c.check232);
            for (int id : kAll422)
                d.Check(id, id == c.check422);
            Select(d, c.slot);
            EXPECT_EQ(Checked232(d), c.expect232);
            EXPECT_EQ(Checked422(d), c.expect422);
            EXPECT_EQ(Disabled(d), c.disabled);
            if (c.interlock) {
                // Back to Stand Alone: the rule of the module's version again.
                Click(d, set_mode_id::kStandAlone);
                d.Check(set_mode_id::kInterlock, false);
                EXPECT_TRUE(d.IsEnabled(kUser422));
            }
        });
    }
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(ChangeModeDialogs, ReadShowsTheRecordTheSwitchAndTheStatusLine) {
    struct Case {
        int modeSwitch;
        std::array<uint8_t, 4> record;  // location, 232, 422, setting kept by the module
        int expect232, expect422;
        bool standAlone;
        const char* status;
    };
    const Case cases[] = {
        {9, {0, 1, 0, 1}, kDedicated232, kUser422, true, "Mode switch is No.9 on-line mode."},
        {6, {0, 4, 5, 1}, kOberix232, kUser422, true, "Mode switch is No.6 off-line mode."},
        {1, {0, 0, 0, 1}, kDedicated232, kUser422, false, "Mode switch is No.1 off-line mode."},
        {8, {0, 5, 4, 1}, kAscii232, kRtu422, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeSwitch);
        shell.boxes.clear();
        Module().flash.modeSwitch = c.modeSwitch;
        Module().flash.operationMode = c.record;
        Run([&](TemplateDialog& d) {
            d.SetItemText(set_mode_id::kStatusLine, "old");
            d.ListSelect(set_mode_id::kSlotList, kNewSlot);
            d.OnCommand(set_mode_id::kRead, qt::kBnClicked);
            EXPECT_EQ(Checked232(d), c.expect232);
            if (c.standAlone) {  // with Interlock the RS-422 checks stay as they were
                EXPECT_EQ(Checked422(d), c.expect422);
            }
            EXPECT_EQ(d.IsChecked(set_mode_id::kStandAlone), c.standAlone);
            EXPECT_EQ(d.IsChecked(set_mode_id::kInterlock), !c.standAlone);
            EXPECT_EQ(d.IsEnabled(kUser422), c.standAlone);
            EXPECT_EQ(d.GetItemText(set_mode_id::kStatusLine), c.status);
        });
        EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Receiving operation mode ended."});
        EXPECT_EQ(shell.boxes[0].Caption(), "Communication Complete");
    }
}

TEST_F(ChangeModeDialogs, WriteSendsWhatTheButtonsShow) {
    struct Case {
        const char* name;
        int b232, b422;
        bool remote;
        const char* tail;  // block bytes 32..37
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // The module (V3) refuses Library Mode, but the bytes are what was chosen.
        {"Remote, Library, Modbus RTU",
         kLibrary232,
         kRtu422,
         true,
         "F10102040100",
         {"Change Operation mode?", "NAK occurred. Check Communication Channel and Slot Number."}},
        {"Local, Oberix, Modbus ASCII",
         kOberix232,
         kAscii422,
         false,
         "F10003050100",
         {"Change Operation mode?", "Transmiting operation mode ended."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.boxes.clear();
        port->sent.clear();
        Run([&](TemplateDialog& d) {
            d.ListSelect(set_mode_id::kSlotList, kNewSlot);
            d.ListSelect(set_mode_id::kLocationList, c.remote ? 1 : 0);
            for (int id : kAll232) {
                d.Enable(id, true);
                d.Check(id, id == c.b232);
            }
            for (int id : kAll422) {
                d.Enable(id, true);
                d.Check(id, id == c.b422);
            }
            d.SetItemText(set_mode_id::kStatusLine, "old");
            d.OnCommand(set_mode_id::kWrite, qt::kBnClicked);
            EXPECT_EQ(d.GetItemText(set_mode_id::kStatusLine), "");
        });
        EXPECT_EQ(shell.Texts(), c.texts);
        EXPECT_EQ(shell.boxes[0].Caption(), "Write Operation mode");
        const auto writes = Requests();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back().substr(0, 12), "z20311000026");
        EXPECT_EQ(writes.back().substr(12), std::string(64, '0') + c.tail);
    }
    EXPECT_EQ(Module().flash.operationMode, (std::array<uint8_t, 4>{0, 3, 5, 1}));
}

TEST_F(ChangeModeDialogs, DeclinedOrCancelledWriteShowsNoCompletion) {
    Run([&](TemplateDialog& d) {
        d.ListSelect(set_mode_id::kSlotList, kNewSlot);
        // Drops whatever was sent while the dialog opened, so an empty list below means that the
        // declined question itself sent nothing.
        port->sent.clear();
        shell.answers.push_back(Answer::Cancel);
        d.OnCommand(set_mode_id::kWrite, qt::kBnClicked);
        EXPECT_TRUE(port->sent.empty());

        // Cancel in the progress window: the one block goes in its cancel form.
        shell.onPump = [&](int) {
            // The pump hook can run without a progress window or after it has closed, so both are
            // checked before Cancel is pressed.
            if (shell.lastProgress && shell.lastProgress->open)
                shell.lastProgress->PressCancel();
        };
        // Chooses a mode the module does not have yet. Had the cancelled write been carried out,
        // the second byte of the record would be 1 and the last check would fail.
        Click(d, kDedicated232);
        d.OnCommand(set_mode_id::kWrite, qt::kBnClicked);
        shell.onPump = nullptr;
    });
    // The question appears twice, once declined and once accepted. Neither a completion nor an
    // error text follows, since cancelling is the user's own choice.
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Change Operation mode?", "Change Operation mode?"}));
    ASSERT_EQ(Requests().size(), 1u);
    // The cancel form differs from a normal block write in its second character, "z)" in place of
    // "z2", so the module can tell that the block is not to be carried out.
    EXPECT_EQ(Requests()[0].substr(0, 2), "z)");
    EXPECT_EQ(Module().flash.operationMode, (std::array<uint8_t, 4>{0, 0, 0, 1}));
}

}  // namespace
}  // namespace velk::test
