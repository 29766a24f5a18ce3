/*
 * Builds a name from the temp path, the prefix and 16 random hex digits, and tries again with new
 * digits only while the name is already taken.
 */
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/temp_folder.h"
#include "platform/win32_text.h"

namespace velk::platform {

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
        // Two 32-bit values at eight hex digits each, plus the terminating zero, fill the 17
        // characters exactly.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        std::wstring folder = temp + WideFromUtf8(std::string(prefix) + suffix);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return std::filesystem::path(folder);
        const DWORD error = GetLastError();
        // Any other error, such as a missing parent folder, does not depend on the random name, so
        // another attempt would not help.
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

}  // namespace velk::platform
