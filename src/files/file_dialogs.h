#pragma once

// The common Open and Save dialogs, run on one shared description that is
// prepared anew for each kind of file. Frame files, OS and library files and
// the monitor's CSV and captures all go through these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/frame_document.h"
#include "platform/shell.h"

namespace velk {

// The kinds of file the common dialogs are prepared for.
enum class FileKind { Frame, Os, Library, MonitorCsv, MonitorCapture };

// The one shared description the common Open and Save dialogs run on;
// PrepareFileDialog sets it for a kind. The application owns one.
struct FileDialogDescription {
    platform::WindowRef owner = nullptr;
    FileKind kind = FileKind::Frame;
    // The open document's path: where the dialogs start when no initial name
    // gives a folder.
    std::string currentDocument;
    // The last name a dialog gave, of any kind: where they start when neither
    // gives a folder. Kept across preparations.
    std::string lastChosen;
};

struct FileKindInfo {
    const char* filterText;        // "Frame Files (*.FRM)"
    const char* pattern;           // "*.frm"
    const char* defaultExtension;  // "frm"
    // A second entry of the type box, where the kind's filter string has one.
    const char* moreFilterText = nullptr;  // "All File(*.*)"
    const char* morePattern = nullptr;     // "*.*"
};

const FileKindInfo& KindInfo(FileKind kind);

// Longest name a file buffer holds (260 characters with the terminator).
inline constexpr size_t kMaxFileName = 259;

// The folder a file dialog opens in: the folder of the current file when it
// is a real folder, else the user's home. A pseudo file system (/proc, /sys,
// /dev) is never one: listing it can block on files such as /proc/kmsg.
std::string FileDialogStartFolder(const std::string& currentFile, const std::string& home);
// The user's home folder ("" when the environment names none).
std::string UserHomeFolder();

// Sets every field of the shared description for the kind (the last name
// chosen stays).
void PrepareFileDialog(FileDialogDescription& dialog, platform::WindowRef owner, FileKind kind,
                       const std::string& currentDocument = {});

// Runs the Open dialog on fileName (shown as the initial name; the chosen full
// path is written back). A name that does not exist is offered for creation;
// No brings the dialog back for another name. false when cancelled or
// failed; fileName then keeps its contents.
bool AskOpenFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, std::string& fileName);

// Runs the Save dialog; a name without extension gets the kind's default one,
// and an existing file is replaced only after the user agreed: No brings the
// dialog back for another name.
bool AskSaveFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, std::string& fileName);

// The same on the document's name: the path field is the file buffer, the
// title field is never written.
bool AskOpenFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, DocumentName& name);
bool AskSaveFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, DocumentName& name);

}  // namespace velk
