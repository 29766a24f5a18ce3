/*
 * Owns one temporary folder: construction creates it or throws, and destruction deletes it.
 */
#include "support/core/temp_dir.h"

#include <stdexcept>
#include <string>

#include "platform/temp_folder.h"

namespace velk::test {

TempDir::TempDir() {
    std::string reason;
    auto made = platform::MakePrivateTempFolder("velk-test-", &reason);
    if (!made)
        throw std::runtime_error("no temporary folder: " + reason);
    path_ = *made;
}

TempDir::~TempDir() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace velk::test
