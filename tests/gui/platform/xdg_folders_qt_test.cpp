// What Qt makes of the XDG folders once the relative ones are ignored: the
// rule's defaults under the home folder, never the current folder.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QStandardPaths>
#include <optional>
#include <string>

#include "platform/xdg_folders.h"

namespace velk::test {
namespace {

TEST(XdgFoldersQt, ARelativeDataOrConfigFolderFallsBackToTheHomeDefaults) {
    std::optional<std::string> saved[2];
    const char* names[2] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 2; ++i)
        if (const char* v = getenv(names[i]))
            saved[i] = v;
    setenv("XDG_DATA_HOME", "rel", 1);
    setenv("XDG_CONFIG_HOME", "relc", 1);

    platform::IgnoreRelativeXdgFolders();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EQ(data, QDir::homePath() + "/.local/share");
    EXPECT_EQ(config, QDir::homePath() + "/.config");
}

}  // namespace
}  // namespace velk::test
#endif
