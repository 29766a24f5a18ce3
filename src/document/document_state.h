#pragma once

// The document the editor works on and what reading, saving and the files
// next to the program need of it. The application owns one; dialogs and
// commands are handed it.

#include <string>

#include "document/frame_document.h"
#include "platform/input_file.h"

namespace velk {

// Where files "next to the program" go: the program's folder when it is the
// user's own and writable, otherwise the per-user data folder.
struct ProgramFolders {
    std::string programFolder;   // folder of the executable
    std::string userDataFolder;  // per-user application data
};

struct DocumentState {
    FrameDocument document;
    DocumentName documentName;
    // The document's file as it was read or last saved: a save first checks
    // that no other program changed it since.
    FileStamp documentRead;
    ProgramFolders folders;
    // The BCC dialog's last rule button (803..810), 0 before the first use.
    int bccLastRuleButton = 0;
};

}  // namespace velk
