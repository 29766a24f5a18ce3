#include "app/open_lib.h"

#include <optional>
#include <string>

namespace velk {

void OpenLib(platform::Shell& shell, FileDialogDescription& dialog, platform::WindowRef mainWindow,
             LoadedLibrary& lib) {
    PrepareFileDialog(dialog, mainWindow, FileKind::Library);
    // The dialog opens on the loaded library's name.
    std::string path = lib.image ? lib.image->path : std::string();
    if (!AskOpenFileName(shell, dialog, mainWindow, path))
        return;
    // A folder, a missing name or a failed read keeps the library there was;
    // what is no file to load, or far too large for a module, is said.
    InputRead failed;
    if (std::optional<LibraryImage> image = LoadLibraryFile(path, &failed)) {
        lib.image = std::move(*image);
    } else if (failed.problem == InputRead::Problem::NotAFile ||
               failed.problem == InputRead::Problem::TooLarge) {
        shell.Message(mainWindow,
                      path + ": " + failed.error + "; it was not loaded." +
                          (lib.Loaded() ? "\nThe library stays " + lib.image->path + "." : ""),
                      std::string("Open Lib"), platform::Icon::Warning);
    }
}

}  // namespace velk
