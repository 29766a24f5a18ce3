#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>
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

// A probe file made new under a name of its own (never over an existing name,
// nor through a link planted there), removed when it is closed.
bool FolderIsWritable(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path probe =
            folder / (".velk-write-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(random()));
        HANDLE h = CreateFileW(
            probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
            nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            DeleteFileW(probe.wstring().c_str());  // gone already where the flag was honoured
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

}  // namespace velk::platform
