#pragma once

// File > Open Lib: the common Open dialog for a library file, and the file
// read whole into the library the flash write sends.

#include "files/file_dialogs.h"
#include "online/library_file.h"
#include "platform/shell.h"

namespace velk {

// File > Open Lib: reads the chosen library file whole into LoadedLibrary.
// A file that cannot be read changes nothing, its path included: the library
// shown and written stays the one last read. A name that is no regular file
// (never opened so that it could block) or a file larger than
// kMaxLibraryFileBytes is refused with a message saying which and why.
void OpenLib(platform::Shell& shell, FileDialogDescription& dialog, platform::WindowRef mainWindow,
             LoadedLibrary& library);

}  // namespace velk
