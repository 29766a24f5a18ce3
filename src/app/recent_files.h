#pragma once

// File > Recent Files: the last frame files opened or saved, newest first,
// kept in the settings beside the connection (values File1..File8; an
// empty value ends the list). The history file keeps only the last one.

#include <string>
#include <vector>

#include "platform/settings.h"

namespace velk {

inline constexpr const char* kRecentFilesGroup = "VELKFEDIT/RecentFiles";
inline constexpr int kRecentFileCount = 8;

std::vector<std::string> ReadRecentFiles(platform::Settings& settings);
// The path goes to the front (once); the ninth falls off.
void AddRecentFile(platform::Settings& settings, const std::string& path);
void RemoveRecentFile(platform::Settings& settings, const std::string& path);

}  // namespace velk
