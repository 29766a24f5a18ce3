#pragma once

// The system's calls the safe save is made of, one twin a platform
// (safe_save_posix.cpp, safe_save_win32.cpp); safe_save.cpp holds the save
// itself, the same on every system. Private to platform/.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "platform/safe_save.h"

namespace velk::save_system {

namespace fs = std::filesystem;

// A file descriptor, or a HANDLE; kNoHandle is -1 and INVALID_HANDLE_VALUE.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

inline std::string Utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The target as found, not followed when it is a link: what it is and what
// a replacement takes over.
struct Examined {
    bool exists = false;
    FileInfo info;  // type Other for anything but a regular file
    uint32_t owner = 0, group = 0, mode = 0;
};
bool Examine(const fs::path& target, Examined& e, std::string& why);

// What the name is, without following a link.
enum class NameKind { Missing, Regular, Folder, Link, Fifo, Device, Socket, Other };
NameKind KindOfName(const fs::path& p);

// Whether writing the file in place would be allowed: the folder's
// permission to rename is not the file's permission to change.
bool ProbeWritable(const fs::path& target, SaveResult::Failure& failure, std::string& why);

// Made new, never over an existing name (nor through a link of that name),
// and held while it lives so that a later save does not take it for a
// leftover.
Handle CreateNew(const fs::path& p, unsigned mode, unsigned long& err);
Handle OpenForRewrite(const fs::path& p, unsigned long& err);
// Owner, group and mode of the file it replaces, where permitted.
void TakeOwnership(Handle h, const Examined& e);
bool ReadAllAt0(Handle h, size_t size, std::vector<uint8_t>& bytes, unsigned long& err);
bool WriteAllAt0(Handle h, const uint8_t* data, size_t size, unsigned long& err);
bool Truncate(Handle h, uint64_t size, unsigned long& err);
bool Sync(Handle h, unsigned long& err);
bool Close(Handle h, unsigned long& err);
// The renames and removals reach the disk with the folder's entry (the
// Windows renames write through).
void SyncFolderOf(const fs::path& p);
bool RenameOver(const fs::path& from, const fs::path& to, unsigned long& err);
// Never over a name that came to exist meanwhile.
bool RenameNoReplace(const fs::path& from, const fs::path& to, unsigned long& err);
void Remove(const fs::path& p);
// A temporary file of ours that no save holds any more.
void RemoveIfAbandoned(const fs::path& p);
bool FreeRoom(const fs::path& folder, uint64_t& bytes, uint64_t& block);
FileStamp StampOfWritten(Handle h, const std::string& path, uint64_t size, uint64_t hash);

// The text for a rename refused because another program holds the target
// open; empty when err says something else.
std::string HeldByAnotherProgram(unsigned long err);

// The signal handlers that remove a save's leftovers (none on Windows).
void InstallCleanupHandlers();

// While it lives, a save is writing (a file too large for the process's
// limit then fails that write instead of ending the process).
class SavingScope {
  public:
    SavingScope();
    ~SavingScope();
    SavingScope(const SavingScope&) = delete;
    SavingScope& operator=(const SavingScope&) = delete;
};

}  // namespace velk::save_system
