// Runs every file of a corpus folder through its fuzz target, built with the
// normal compiler: a reproducer once found stays a test.
//   fuzz_replay TARGET FOLDER...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace velk::fuzz {

namespace {
std::map<std::string, TargetFunction>& Targets() {
    static std::map<std::string, TargetFunction> targets;
    return targets;
}
}  // namespace

bool RegisterTarget(const char* name, TargetFunction function) {
    Targets()[name] = function;
    return true;
}

void CheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace velk::fuzz

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET FOLDER...\n");
        return 2;
    }
    auto it = velk::fuzz::Targets().find(argv[1]);
    if (it == velk::fuzz::Targets().end()) {
        std::fprintf(stderr, "fuzz_replay: no target '%s'\n", argv[1]);
        return 2;
    }
    int files = 0;
    for (int a = 2; a < argc; ++a) {
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(argv[a]))
            if (e.is_regular_file())
                paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            it->second(bytes.data(), bytes.size());
            ++files;
        }
    }
    std::printf("%s: %d files\n", argv[1], files);
    // An empty corpus would test nothing.
    return files > 0 ? 0 : 1;
}
