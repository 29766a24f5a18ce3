#pragma once

// What the folder of the running program is to the user: one that programs
// are installed in, one of the user's own, one that can take files.

#include <filesystem>
#include <vector>

namespace velk::platform {

// The folders programs are installed in on this system (/usr, /opt...,
// ~/.local/bin; Program Files, the Windows folder).
std::vector<std::filesystem::path> InstallFolderRoots();

// Whether folder is one of InstallFolderRoots or below one: what goes there
// belongs to the package manager or the install.
bool IsInstallFolder(const std::filesystem::path& folder);

// Whether the folder belongs to the user running the program.
bool IsUsersFolder(const std::filesystem::path& folder);

// Whether a file can be made in the folder now.
bool FolderIsWritable(const std::filesystem::path& folder);

}  // namespace velk::platform
