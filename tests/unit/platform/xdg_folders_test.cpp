// The XDG variables' rule: a relative value counts as none.
#ifndef _WIN32
#include "platform/xdg_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace velk::platform {
namespace {

// Keeps a variable that is unset (nullopt) apart from one set to an empty string. The value is
// copied, since a later setenv or unsetenv may invalidate what getenv returned.
std::optional<std::string> Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

class XdgFolders : public ::testing::Test {
  protected:
    static constexpr const char* kNames[] = {"XDG_DATA_HOME",  "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_DIRS",
                                             "XDG_CONFIG_DIRS"};
    // The environment belongs to the whole process, so the values found are kept and put back for
    // the tests that follow. saved_[i] belongs to kNames[i].
    void SetUp() override {
        for (const char* n : kNames)
            saved_.push_back(Env(n));
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            // A variable that was unset is unset again; setting it to an empty string would be a
            // different state.
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(XdgFolders, RelativeValuesAndListEntriesAreDropped) {
    const struct {
        const char* name;
        const char* value;
        // The value expected after the call; nullopt means the variable is gone, not empty.
        std::optional<std::string> after;
    } cases[] = {
        {"XDG_DATA_HOME", "rel", std::nullopt},
        {"XDG_CONFIG_HOME", "./conf", std::nullopt},
        {"XDG_CACHE_HOME", "", std::nullopt},
        {"XDG_STATE_HOME", "/home/u/state", "/home/u/state"},
        {"XDG_RUNTIME_DIR", "run", std::nullopt},
        {"XDG_DATA_DIRS", "/usr/share:rel:/opt/share", "/usr/share:/opt/share"},
        {"XDG_CONFIG_DIRS", "a:b", std::nullopt},
    };
    // All seven are set before the one call, so each is judged by its own value. The first list
    // loses its middle entry and is joined again with a single colon; "a:b" has no absolute entry
    // left, so the whole variable goes.
    for (const auto& c : cases)
        setenv(c.name, c.value, 1);
    IgnoreRelativeXdgFolders();
    for (const auto& c : cases)
        EXPECT_EQ(Env(c.name), c.after) << c.name << "=" << c.value;

    // Absolute values, and none at all, stay as they are.
    setenv("XDG_DATA_HOME", "/data", 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    IgnoreRelativeXdgFolders();
    EXPECT_EQ(Env("XDG_DATA_HOME"), "/data");
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), std::nullopt);
    EXPECT_EQ(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
}

}  // namespace
}  // namespace velk::platform
#endif
