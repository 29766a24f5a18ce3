#pragma once

// The editor's own command line, read before Qt so that --help and --version
// need no display: [Qt options] [--] [FILE.frm]. Qt takes its own options
// (-platform NAME, -style NAME...) from the same arguments afterwards.

#include <optional>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "platform/shell.h"

namespace velk {

struct EditorCommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // A frame file to open in place of the history's document.
    std::optional<std::string> file;
    std::string error;  // with Fail: why, one line
};

// args: argv from argv[1] on.
EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args);

// What --help prints, and --version (each ends with a newline).
std::string EditorHelpText();
std::string EditorVersionText();

// Makes the file named on the command line the document's name, for the
// start-up to read as it reads the history's. A path that DocumentName
// cannot hold whole shows ReadFrameFile's message and leaves the document
// untitled: a cut name would be another file.
void NameStartDocument(DocumentState& doc, const std::string& path, platform::Shell& shell,
                       platform::WindowRef owner);

}  // namespace velk
