/*
 * Drives the recent-file functions through one sequence of adds, a re-add, a removal and a
 * hand-made gap, where each step works on the list the earlier ones left in the in-memory
 * settings, so their order matters.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/core/memory_settings.h"

namespace velk {
namespace {

using Files = std::vector<std::string>;

TEST(RecentFilesTest, NewestFirstOnceAtMostEightKeptInTheSettings) {
    test::MemorySettings settings;
    EXPECT_EQ(ReadRecentFiles(settings), Files{});
    for (int i = 1; i <= 9; ++i)
        AddRecentFile(settings, "/f/" + std::to_string(i) + ".frm");
    const Files eight = {"/f/9.frm", "/f/8.frm", "/f/7.frm", "/f/6.frm",
                         "/f/5.frm", "/f/4.frm", "/f/3.frm", "/f/2.frm"};
    EXPECT_EQ(ReadRecentFiles(settings), eight);
    EXPECT_EQ(settings.values.at("VELKFEDIT/RecentFiles/File1"), "/f/9.frm");

    // Again: to the front, not twice.
    AddRecentFile(settings, "/f/5.frm");
    Files again = ReadRecentFiles(settings);
    ASSERT_EQ(again.size(), 8u);
    EXPECT_EQ(again[0], "/f/5.frm");
    EXPECT_EQ(std::count(again.begin(), again.end(), "/f/5.frm"), 1);

    RemoveRecentFile(settings, "/f/9.frm");
    Files removed = ReadRecentFiles(settings);
    EXPECT_EQ(removed.size(), 7u);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "/f/9.frm"), 0);
    // The six entries behind the removed one move up and the slot left over is blanked, not
    // erased: at() would throw if File8 were gone.
    EXPECT_EQ(settings.values.at("VELKFEDIT/RecentFiles/File8"), "");

    // The connection's values are not touched; an empty value ends the list.
    settings.values["VELKFEDIT/RecentFiles/File2"] = "";
    // File3 to File7 still hold paths here, yet reading stops at the blank File2.
    EXPECT_EQ(ReadRecentFiles(settings), Files{"/f/5.frm"});
    EXPECT_FALSE(settings.GroupExists("VELKFEDIT/ConnectInfo"));
}

}  // namespace
}  // namespace velk
