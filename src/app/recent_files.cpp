/*
 * Keeps the recent file names in numbered settings values without gaps. Adding and removing both
 * read the list, change it in memory and write all slots again, so the names close up after a
 * removal and nothing is cached between calls.
 */
#include "app/recent_files.h"

#include <algorithm>

namespace velk {

namespace {

std::string ValueName(int i) {
    return "File" + std::to_string(i + 1);
}

void WriteRecentFiles(platform::Settings& settings, const std::vector<std::string>& files) {
    // Slots past the end are written empty, which clears names left by a longer list and gives
    // ReadRecentFiles its stopping point.
    for (int i = 0; i < kRecentFileCount; ++i)
        settings.SetValue(kRecentFilesGroup, ValueName(i),
                          i < static_cast<int>(files.size()) ? files[i] : std::string());
}

}  // namespace

std::vector<std::string> ReadRecentFiles(platform::Settings& settings) {
    std::vector<std::string> files;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::optional<std::string> v = settings.Value(kRecentFilesGroup, ValueName(i));
        if (!v || v->empty())
            break;
        if (std::find(files.begin(), files.end(), *v) == files.end())
            files.push_back(*v);
    }
    return files;
}

void AddRecentFile(platform::Settings& settings, const std::string& path) {
    // An empty name in the first slot would end the list there and hide the rest.
    if (path.empty())
        return;
    std::vector<std::string> files = ReadRecentFiles(settings);
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > static_cast<size_t>(kRecentFileCount))
        files.resize(kRecentFileCount);
    WriteRecentFiles(settings, files);
}

void RemoveRecentFile(platform::Settings& settings, const std::string& path) {
    std::vector<std::string> files = ReadRecentFiles(settings);
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    WriteRecentFiles(settings, files);
}

}  // namespace velk
