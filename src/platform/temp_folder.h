#pragma once

// A new folder of this process's own under the system's temp folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk::platform {

// Made under a random name, by a call that fails when the name exists
// (mkdtemp; CreateDirectoryW on Windows), so no other program can have made
// it first and have it hold files of its own. nullopt when none could be
// made, and then reason, when given, says why.
std::optional<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix,
                                                           std::string* reason = nullptr);

}  // namespace velk::platform
