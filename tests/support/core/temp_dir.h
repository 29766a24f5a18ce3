#pragma once

#include <filesystem>
#include <string>

namespace velk::test {

// A fresh folder under the system's temp folder, removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // UTF-8 in and out, as the program's file names are.
    std::string File(const std::string& name) const {
        const std::u8string u = (path_ / std::u8string(name.begin(), name.end())).u8string();
        return std::string(u.begin(), u.end());
    }

  private:
    std::filesystem::path path_;
};

}  // namespace velk::test
