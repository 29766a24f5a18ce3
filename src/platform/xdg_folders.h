#pragma once

// The XDG base-directory variables (XDG_DATA_HOME, XDG_CONFIG_HOME...).
// Their rule: a value that is not an absolute path is ignored, and the
// default (~/.local/share, ~/.config...) holds. The libraries that read them
// take a relative value as it stands, below the current folder.

namespace velk::platform {

// Removes from the environment every XDG folder variable whose value is a
// relative path, and the relative entries of the list variables
// (XDG_DATA_DIRS, XDG_CONFIG_DIRS), so that whatever reads them later finds
// only what the rule lets count. Called before anything reads them. Windows
// has none of them: nothing is done there.
void IgnoreRelativeXdgFolders();

}  // namespace velk::platform
