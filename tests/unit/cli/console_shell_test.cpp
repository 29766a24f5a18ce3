#include "cli/console_shell.h"

#include <gtest/gtest.h>

#include <sstream>

#include "res/control_ids.h"

namespace velk::cli {
namespace {

// A message shown while the bar is drawn starts on a line of its own; the
// bar's own line end is not doubled.
TEST(ConsoleShellProgress, MessagesDuringABarBeginOnANewLine) {
    std::ostringstream err;
    ConsoleShell shell(err);
    shell.drawProgress = true;
    int cancel = 0;
    auto progress = shell.OpenProgress(nullptr, &cancel);
    progress->SetTitle("Sending");
    progress->SetItemText(progress_id::kRate, "50");
    shell.Message(nullptr, "NAK occurred", std::string("Communication Error"),
                  platform::Icon::Warning);
    progress->Destroy();
    shell.Message(nullptr, "after", std::string("Next"), platform::Icon::Information);
    EXPECT_EQ(err.str(),
              "\rSending [###############               ] 50%\n"
              "Communication Error: NAK occurred\n"
              "Next: after\n");

    // A bar that closes normally ends its line once.
    std::ostringstream err2;
    ConsoleShell quiet(err2);
    quiet.drawProgress = true;
    {
        auto p = quiet.OpenProgress(nullptr, &cancel);
        p->SetTitle("Receiving");
        p->SetItemText(progress_id::kRate, "100");
    }
    quiet.Message(nullptr, "done", std::string("Read"), platform::Icon::Information);
    EXPECT_EQ(err2.str(), "\rReceiving [##############################] 100%\nRead: done\n");

    // Without drawProgress nothing is drawn.
    std::ostringstream err3;
    ConsoleShell silent(err3);
    silent.OpenProgress(nullptr, &cancel)->SetItemText(progress_id::kRate, "10");
    EXPECT_EQ(err3.str(), "");
}

}  // namespace
}  // namespace velk::cli
