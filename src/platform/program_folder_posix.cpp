#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/program_folder.h"

namespace velk::platform {

std::vector<std::filesystem::path> InstallFolderRoots() {
    std::vector<std::filesystem::path> roots;
    for (const char* root : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                             "/opt", "/snap"})
        roots.emplace_back(root);
    // cmake --install --prefix ~/.local
    std::error_code ec;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        roots.push_back(
            std::filesystem::weakly_canonical(std::filesystem::path(home) / ".local/bin", ec));
    return roots;
}

bool IsUsersFolder(const std::filesystem::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace velk::platform
