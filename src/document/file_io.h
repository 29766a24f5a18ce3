#pragma once

// Whole-file reads and writes with UTF-8 path names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

std::filesystem::path PathFromUtf8(const std::string& utf8);

// Whether anything (file or folder) has that name; false on any error.
bool PathExists(const std::string& utf8);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& utf8);
// The first maxChars characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& utf8, size_t maxChars);

// At most maxBytes bytes of a file; nullopt when it cannot be opened, and
// then reason, when given, says why.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes,
                                                  std::string* reason = nullptr);

// The one way every save writes a file. A temporary file in the same folder
// is renamed over the target, so a failed write leaves an existing file
// exactly as it was; it takes the old file's mode and, where permitted, its
// owner and group. A link is saved through to the file it names (created
// when the link dangles). Refused, with nothing changed: a target that is
// not a regular file, and a file the user may not write. A file with more
// than one name (hard links) is rewritten in place, its old bytes put back
// when that fails. reason, when given, says why a save failed.
bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size,
                        std::string* reason = nullptr);

// Whether WriteFileReplacing could write path now, found by the same
// refusals and a temporary file made and removed beside it; nothing else
// changes. reason, when given, says why not.
bool CanWriteFileReplacing(const std::string& path, std::string* reason = nullptr);

// While it lives, path (a file, or a folder once empty) is removed when
// SIGINT, SIGTERM, SIGHUP or SIGXFSZ ends the process; signals the program
// handles itself are left alone.
class RemovedOnSignal {
  public:
    explicit RemovedOnSignal(const std::string& path);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

  private:
    int slot_ = -1;
};

}  // namespace velk
