/*
 * Joins the temp path, the prefix and six X's into a pattern that mkdtemp turns into a new folder.
 * A failure at either step gives nullopt.
 */
#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "platform/temp_folder.h"

namespace velk::platform {

std::optional<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix,
                                                           std::string* reason) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        if (reason)
            *reason = ec.message();
        return std::nullopt;
    }
    // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
    // final path.
    std::string pattern = (temp / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        if (reason)
            *reason = std::generic_category().message(errno);
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

}  // namespace velk::platform
