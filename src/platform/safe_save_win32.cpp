// The safe save's calls on Windows. No signal ends a save half-way here, so
// there is nothing to clean up after one.

#include <windows.h>

#include <algorithm>

#include "platform/safe_save_system.h"

namespace velk {

namespace {

// Carries out the save's steps with Win32 handles, cast to and from the integer Handle that the
// shared code passes around. Share modes do the work of locks: CreateNew withholds deletion
// sharing, so RemoveIfAbandoned simply tries to delete and fails while a save still has the file
// open. Reading and writing use the handle's file pointer, which is why both first go back to the
// start. Owner transfer, folder syncing and signal cleanup do nothing here.
HANDLE Win(save_system::Handle h) {
    return reinterpret_cast<HANDLE>(h);
}

// INVALID_HANDLE_VALUE is -1 as an integer, so a failed open turns into kNoHandle without a test
// of its own.
save_system::Handle Ours(HANDLE h) {
    return reinterpret_cast<save_system::Handle>(h);
}

bool SeekTo0(HANDLE h, unsigned long& err) {
    LARGE_INTEGER zero{};
    if (SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
        return true;
    err = GetLastError();
    return false;
}

}  // namespace

namespace save_system {

void InstallCleanupHandlers() {}

SavingScope::SavingScope() {}

SavingScope::~SavingScope() {}

bool Examine(const fs::path& target, Examined& e, std::string& why) {
    // Success is judged by why staying empty, so the caller must pass it in empty. Owner, group
    // and mode keep their zeros, which TakeOwnership does not read here.
    e.info = InfoOf(Utf8Of(target), &why);
    if (!why.empty())
        return false;
    e.exists = e.info.type != FileInfo::Type::Missing;
    return true;
}

NameKind KindOfName(const fs::path& p) {
    const DWORD attributes = GetFileAttributesW(p.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return NameKind::Missing;
    // Tested before the folder bit because a junction or a folder link carries both: 0x410 is
    // 0x400 for the reparse point and 0x10 for the directory, and must come out as Link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return NameKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return NameKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return NameKind::Device;
    return NameKind::Regular;
}

// Opened as the replacement will need it: a program that holds the file
// open without sharing its deletion would make the rename fail.
bool ProbeWritable(const fs::path& target, SaveResult::Failure& failure, std::string& why) {
    // Shares everything itself, so a sharing violation comes from the way another program opened
    // the file. OPEN_EXISTING creates nothing and leaves the content as it was.
    HANDLE h = CreateFileW(target.wstring().c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        failure = SaveResult::Failure::Refused;
        why = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION
                  ? "is open in another program; close it there and save again"
                  : "cannot be written: " + SystemErrorText(err);
        return false;
    }
    // Device names such as NUL can be opened like files, so the open handle is asked what it
    // really is, before it is closed.
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) {
        failure = SaveResult::Failure::Refused;
        why = "is not a regular file";
    }
    return disk;
}

// Not shared for deletion while it lives: a later save cannot remove the
// temporary file of a save still running.
Handle CreateNew(const fs::path& p, unsigned, unsigned long& err) {
    // CREATE_NEW fails when the name is taken, so an existing file is never opened or emptied. The
    // mode argument has no use here.
    HANDLE h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        err = GetLastError();
    return Ours(h);
}

Handle OpenForRewrite(const fs::path& p, unsigned long& err) {
    // OPEN_EXISTING keeps the old bytes for the backup. While the handle lives, others may read
    // the file but not open it for writing or deletion.
    HANDLE h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        err = GetLastError();
    return Ours(h);
}

void TakeOwnership(Handle, const Examined&) {}

bool ReadAllAt0(Handle handle, size_t size, std::vector<uint8_t>& bytes, unsigned long& err) {
    HANDLE h = Win(handle);
    if (!SeekTo0(h, err))
        return false;
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        // ReadFile counts in 32 bits, so each request is capped at 1 GiB: 2.5 GiB are read as 1, 1
        // and 0.5.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        if (!ReadFile(h, bytes.data() + got, want, &n, nullptr)) {
            err = GetLastError();
            return false;
        }
        // A successful read of nothing means the file ended before size bytes; without this test
        // the loop would never finish.
        if (n == 0) {
            err = ERROR_HANDLE_EOF;
            return false;
        }
        got += n;
    }
    return true;
}

bool WriteAllAt0(Handle handle, const uint8_t* data, size_t size, unsigned long& err) {
    HANDLE h = Win(handle);
    if (!SeekTo0(h, err))
        return false;
    while (size > 0) {
        DWORD n = 0;
        // The cap comes before the cast: a size of exactly 4 GiB cast straight to a DWORD would be
        // 0, and the loop would make no progress.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        if (!WriteFile(h, data, want, &n, nullptr)) {
            err = GetLastError();
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool Truncate(Handle handle, uint64_t size, unsigned long& err) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to move first.
    // It stays there afterwards, and the next read or write seeks back by itself.
    if (SetFilePointerEx(Win(handle), at, nullptr, FILE_BEGIN) && SetEndOfFile(Win(handle)))
        return true;
    err = GetLastError();
    return false;
}

bool Sync(Handle handle, unsigned long& err) {
    // FlushFileBuffers needs a handle with write access, which CreateNew and OpenForRewrite both
    // ask for.
    if (FlushFileBuffers(Win(handle)))
        return true;
    err = GetLastError();
    return false;
}

bool Close(Handle handle, unsigned long& err) {
    if (CloseHandle(Win(handle)))
        return true;
    err = GetLastError();
    return false;
}

void SyncFolderOf(const fs::path&) {}

bool RenameOver(const fs::path& from, const fs::path& to, unsigned long& err) {
    // Write-through returns only once the move is on the disk, so no folder sync has to follow.
    // Copying is not allowed, so a move to another volume fails.
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    err = GetLastError();
    return false;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to, unsigned long& err) {
    // Without the replace flag the move fails when the name exists, so the check and the rename
    // are one call with no gap between them.
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    err = GetLastError();
    return false;
}

void Remove(const fs::path& p) {
    DeleteFileW(p.wstring().c_str());
}

// A save still running holds its temporary file without sharing deletion.
void RemoveIfAbandoned(const fs::path& p) {
    DeleteFileW(p.wstring().c_str());
}

bool FreeRoom(const fs::path& folder, uint64_t& bytes, uint64_t& block) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(folder.wstring().c_str(), &available, &total, &free))
        return false;
    // available is what this user may still use, which a quota can make smaller than the disk's
    // free space.
    bytes = available.QuadPart;
    // A fixed block size, as the call above reports no cluster size.
    block = 4096;
    return true;
}

FileStamp StampOfWritten(Handle handle, const std::string& path, uint64_t size, uint64_t hash) {
    FileStamp s;
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!GetFileInformationByHandle(Win(handle), &bh))
        return s;
    s.path = path;
    s.exists = true;
    s.device = bh.dwVolumeSerialNumber;
    // The file index comes in two 32-bit halves: high 1 and low 2 give 4294967298. The cast comes
    // before the shift, which would not fit in 32 bits.
    s.inode = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
    s.size = size;
    const uint64_t ticks = (static_cast<uint64_t>(bh.ftLastWriteTime.dwHighDateTime) << 32) |
                           bh.ftLastWriteTime.dwLowDateTime;
    s.modifiedNs = static_cast<int64_t>(ticks) * 100;
    s.hashedBytes = size;
    s.hash = hash;
    return s;
}

std::string HeldByAnotherProgram(unsigned long err) {
    // Replacing a file that is held open can also be reported as access denied, so that counts
    // too; the system's own text is added in brackets.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION)
        return "is open in another program; close it there and save again (" +
               SystemErrorText(err) + ")";
    return {};
}

}  // namespace save_system

RemovedOnSignal::RemovedOnSignal(const std::string&) {}

RemovedOnSignal::~RemovedOnSignal() {}

}  // namespace velk
