#include "support/core/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace velk::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: random names until create_directory makes a new folder
    // (it refuses one that exists).
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                                ("velk-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace velk::test
