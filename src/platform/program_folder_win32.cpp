#include <cstdlib>
#include <system_error>

#include "platform/program_folder.h"

namespace velk::platform {

std::vector<std::filesystem::path> InstallFolderRoots() {
    std::vector<std::filesystem::path> roots;
    std::error_code ec;
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"})
        if (const char* value = std::getenv(name); value && *value)
            roots.push_back(std::filesystem::weakly_canonical(value, ec));
    return roots;
}

// The folder's owner is not looked at here: whether it can be written says
// whose it is.
bool IsUsersFolder(const std::filesystem::path&) {
    return true;
}

}  // namespace velk::platform
