/*
 * Edits the process's own environment: a single-folder variable goes unless its value starts with
 * a slash, and a list variable is rebuilt from its absolute entries.
 */
#include <stdlib.h>

#include <string>

#include "platform/xdg_folders.h"

namespace velk::platform {

void IgnoreRelativeXdgFolders() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const char* value = getenv(name);
        // An empty value fails this test too, so it is removed as well.
        if (value && *value != '/')
            unsetenv(name);
    }
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
        const char* value = getenv(name);
        if (!value)
            continue;
        const std::string list = value;
        std::string kept;
        size_t start = 0;
        // "/a:b:/c" is cut into "/a", "b" and "/c", and kept becomes "/a:/c". Empty entries are
        // dropped as well.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            const std::string entry = list.substr(start, end - start);
            if (!entry.empty() && entry[0] == '/')
                kept += (kept.empty() ? "" : ":") + entry;
            start = end + 1;
        }
        if (kept == list)
            continue;
        if (kept.empty())
            unsetenv(name);
        else
            setenv(name, kept.c_str(), 1);
    }
}

}  // namespace velk::platform
