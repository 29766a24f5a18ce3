/*
 * Decides whether a path lies at or below an install root by comparing resolved paths component by
 * component.
 */
#include "platform/program_folder.h"

#include <algorithm>
#include <system_error>

namespace velk::platform {

bool IsInstallFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        real = folder.lexically_normal();
    for (const std::filesystem::path& root : InstallFolderRoots()) {
        if (root.empty())
            continue;
        // Whole components: /usrlocal is not under /usr.
        auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
        // The root ran out first: /usr matches /usr itself and /usr/bin, while /us differs at its
        // second component.
        if (r == root.end())
            return true;
    }
    return false;
}

}  // namespace velk::platform
