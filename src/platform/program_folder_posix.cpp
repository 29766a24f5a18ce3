/*
 * Answers the folder questions on POSIX systems by asking the file system: fixed roots plus one
 * under HOME, the owner that stat reports, and a real attempt to create a file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "platform/program_folder.h"

namespace velk::platform {

std::vector<std::filesystem::path> InstallFolderRoots() {
    std::vector<std::filesystem::path> roots;
    for (const char* root :
         {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/snap"})
        roots.emplace_back(root);
    // cmake --install --prefix ~/.local
    std::error_code ec;
    // An unset or relative HOME adds no root. If resolving fails, the empty path pushed here is
    // skipped by IsInstallFolder.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        roots.push_back(
            std::filesystem::weakly_canonical(std::filesystem::path(home) / ".local/bin", ec));
    return roots;
}

bool IsUsersFolder(const std::filesystem::path& folder) {
    struct stat st {};
    // stat follows links, so a link counts by its target's owner; a failing stat counts as not the
    // user's.
    return ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// A probe file made new under a name of its own (never over an existing name,
// nor through a link planted there), then removed.
bool FolderIsWritable(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path probe =
            folder /
            (".velk-write-probe-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        const int fd =
            open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
            return true;
        }
        // Only a name clash is worth another random name; an error such as EACCES would just
        // repeat.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace velk::platform
