#pragma once

// The common Open and Save dialogs, run on one shared description that is
// prepared anew for each kind of file, and the Open Lib command.

#include <string>

#include "app/app_state.h"

namespace velk {

struct FileKindInfo {
    const char* filterText;        // "Frame Files (*.FRM)"
    const char* pattern;           // "*.frm"
    const char* defaultExtension;  // "frm"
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

// Sets every field of the shared description for the kind.
void PrepareFileDialog(AppState& state, platform::WindowRef owner, FileKind kind);

// Runs the Open dialog on fileName (shown as the initial name; the chosen full
// path is written back). A name that does not exist is offered for creation;
// declining counts as cancel. false when cancelled or failed; fileName then
// keeps its contents.
bool AskOpenFileName(AppState& state, platform::WindowRef owner, std::string& fileName);

// Runs the Save dialog; a name without extension gets the kind's default one,
// and an existing file is replaced only after the user agreed: No brings the
// dialog back for another name.
bool AskSaveFileName(AppState& state, platform::WindowRef owner, std::string& fileName);

// The same on the document's name: the path field is the file buffer, the
// title field is never written.
bool AskOpenFileName(AppState& state, platform::WindowRef owner, DocumentName& name);
bool AskSaveFileName(AppState& state, platform::WindowRef owner, DocumentName& name);

// File > Open Lib: reads the chosen library file whole into LoadedLibrary.
// A file that cannot be read changes nothing but the path.
void OpenLib(AppState& state, platform::WindowRef mainWindow);

// Byte at offset 17 of a library file; 0 for a file shorter than 18 bytes.
uint8_t LibraryKindByte(const std::vector<uint8_t>& bytes);

}  // namespace velk
