/*
 * An empty body, so callers need no platform check on Windows.
 */
#include "platform/xdg_folders.h"

namespace velk::platform {

void IgnoreRelativeXdgFolders() {}

}  // namespace velk::platform
