#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "document/frame_file.h"
#include "document/ui/bcc_settings_dialog.h"
#include "document/ui/segment_editor_dialog.h"
#include "platform/clock.h"
#include "support/core/memory_settings.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {

// A new document and the dialogs driven as a user would, through the widgets.
class DocumentDialogs : public ::testing::Test {
  protected:
    static constexpr int kStillOpen = -1;

    DocumentDialogs() {
        ResetToDefaults(app.document);
        Revert(app.document);
    }

    // Runs the segment editor on frame n; the handler gets the live dialog.
    int Edit(int n, std::function<void(SgEditorDialog&)> user) {
        shell.Then([user](qt::TemplateDialog& d) {
            user(static_cast<SgEditorDialog&>(d));
            return kStillOpen;
        });
        return RunSegmentEditor(shell, app.document, &owner, n);
    }
    // Queues a handler for the BCC dialog opened from inside the editor.
    void ThenBcc(std::function<void(BccSettingsDialog&)> user) {
        shell.Then([user](qt::TemplateDialog& d) {
            user(static_cast<BccSettingsDialog&>(d));
            return kStillOpen;
        });
    }

    static void Type(qt::ControlHost& d, int id, const std::string& text) {
        d.SetItemText(id, text);
    }
    static void Pick(qt::ControlHost& d, int listId, int index) {
        d.ItemAs<QComboBox>(listId)->setCurrentIndex(index);
    }
    static void Click(qt::ControlHost& d, int id) { d.ItemAs<QAbstractButton>(id)->click(); }
    // Neither option of a segment checked.
    static void Uncheck(qt::ControlHost& d, int s) {
        d.Check(sg::FirstOption(s), false);
        d.Check(sg::SecondOption(s), false);
    }
    // Segment s as CONST ASCII / CONST HEX / ARRAY (Convert or None).
    static void Ascii(qt::ControlHost& d, int s, const std::string& text) {
        Pick(d, sg::TypeList(s), 1);
        Click(d, sg::SecondOption(s));
        Type(d, sg::Data(s), text);
    }
    static void Hex(qt::ControlHost& d, int s, const std::string& text) {
        Pick(d, sg::TypeList(s), 1);
        Click(d, sg::FirstOption(s));
        Type(d, sg::Data(s), text);
    }
    static void Array(qt::ControlHost& d, int s, const std::string& name, const std::string& size,
                      bool convert) {
        Pick(d, sg::TypeList(s), 2);
        Click(d, convert ? sg::FirstOption(s) : sg::SecondOption(s));
        Type(d, sg::Data(s), name);
        Type(d, sg::Size(s), size);
    }

    FrameRecord Frame(int n) const { return FrameRecord::From(app.document.document.working, n); }

    platform::FakeClock clock;
    ScriptedGuiShell shell;
    MemorySettings settings;
    AppState app{shell, clock, settings};
    QWidget owner;
};

}  // namespace velk::test
