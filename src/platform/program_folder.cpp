#include "platform/program_folder.h"

#include <algorithm>
#include <fstream>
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
        if (r == root.end())
            return true;
    }
    return false;
}

bool FolderIsWritable(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::filesystem::path probe = folder / ".velk-write-probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
    }
    std::filesystem::remove(probe, ec);
    return true;
}

}  // namespace velk::platform
