#pragma once

// Runs a command line through the shell and keeps its exit status and output.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/core/temp_dir.h"

namespace velk::test {

struct CliRun {
    int status = -1;
    std::string out, err;
};

// A word for the shell: in single quotes, a quote in it closed and escaped.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// velk-frame for a shell command line: the program built with the tests, or
// VELK_FRAME_COMMAND when set, a command line of its own (the Windows suite
// gives the .exe under wine).
inline std::string FrameCommand(const std::string& built) {
    if (const char* command = std::getenv("VELK_FRAME_COMMAND"); command && *command)
        return command;
    return Quote(built);
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output goes through files in dir, so a child that hangs cannot block a pipe.
inline CliRun RunCli(const TempDir& dir, const std::string& command) {
    const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    const std::string cmd = command + " >" + out + " 2>" + err;
    CliRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

}  // namespace velk::test
