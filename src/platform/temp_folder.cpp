/*
 * Makes a new folder under the system's temp directory, in one of two builds of the same function.
 * The Windows build draws random suffixes itself and tries again while a name is taken; the other
 * hands a pattern to mkdtemp, which picks the name and creates the folder in one step.
 */
#include "platform/temp_folder.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/win32_text.h"
#else
#include <stdlib.h>
#endif

namespace velk::platform {

#ifdef _WIN32

std::optional<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix,
                                                            std::string* reason) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        if (reason)
            *reason = SystemErrorText(GetLastError());
        return std::nullopt;
    }
    // The system's generator (rand_s): names nobody can guess.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Two 32-bit values at eight hex digits each make 16 characters, plus the terminator.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        // GetTempPathW ends its path with a backslash, so no separator is added.
        std::wstring folder = temp + WideFromUtf8(std::string(prefix) + suffix);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return std::filesystem::path(folder);
        const DWORD error = GetLastError();
        // Only a name collision is worth another draw; a different error ends the attempts at
        // once.
        if (error != ERROR_ALREADY_EXISTS) {
            if (reason)
                *reason = SystemErrorText(error);
            return std::nullopt;
        }
    }
    if (reason)
        *reason = SystemErrorText(ERROR_ALREADY_EXISTS);
    return std::nullopt;
}

#else

std::optional<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix,
                                                            std::string* reason) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        if (reason)
            *reason = ec.message();
        return std::nullopt;
    }
    // mkdtemp replaces the six X in place, so pattern must be writable and afterwards holds the
    // real name.
    std::string pattern = (temp / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        if (reason)
            *reason = std::generic_category().message(errno);
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

#endif

}  // namespace velk::platform
