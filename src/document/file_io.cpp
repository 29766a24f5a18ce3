/*
 * Saves files so that a failed or interrupted save leaves the earlier contents recoverable, beside
 * a few path, text and read helpers. WriteFileReplacing resolves links, checks the target, looks
 * for changes on disk and clears abandoned temporary files, then takes one of two routes: a file
 * with one name is replaced by renaming a finished temporary over it, one with several hard links
 * is rewritten in place behind a backup. Both routes use one set of system calls, written once for
 * POSIX and once for Windows. On POSIX a global slot table and a saving flag connect a running
 * save with the signal handler.
 */
#include "document/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velk {

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// absent.
bool PathExists(const std::string& utf8) {
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(utf8), ec);
}

// Continuation bytes have the top bits 10 and are not counted: C3 A9 is two bytes, but only C3
// passes the test, so the length is 1.
size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// The cut is made on meeting the first byte of character maxChars + 1, so no character is split; a
// shorter text comes back whole.
std::string Utf8Prefix(const std::string& utf8, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) {
            if (chars == maxChars)
                return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

// reason may be null and is written only on failure; after a success it keeps what it held before.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes,
                                                  std::string* reason) {
    InputRead r = ReadInputFile(path, maxBytes, Oversize::Cut);
    if (!r && reason)
        *reason = r.error;
    return std::move(r.bytes);
}

// --- saves ---

namespace {

namespace fs = std::filesystem;
using Failure = SaveResult::Failure;

// Called at named points of a save, so that a test can step in between two of them; null means no
// calls.
test_hooks::SaveStepHook g_stepHook = nullptr;

void Step(const char* name) {
    if (g_stepHook)
        g_stepHook(name);
}

std::string Utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The file a save writes: path itself, or the file its chain of links names,
// even when that file does not exist yet (a dangling link is saved through).
fs::path SaveTarget(fs::path p, std::error_code& ec) {
    // The hop limit is what ends a cycle of links; a cycle leaves the loop with the error that
    // ResolveSaveTarget words for the user.
    for (int hops = 0; hops < 40; ++hops) {
        fs::file_status st = fs::symlink_status(p, ec);
        // symlink_status looks at the link itself. A missing name is a valid result here, the file
        // to be created, so the error that may come with it is cleared.
        if (st.type() == fs::file_type::not_found) {
            ec.clear();
            return p;
        }
        if (ec)
            return {};
        if (!fs::is_symlink(st))
            return p;
        fs::path link = fs::read_symlink(p, ec);
        if (ec)
            return {};
        // A relative link counts from the folder that holds it, not from the current one: /a/x
        // pointing to b/y becomes /a/b/y.
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

// NAME.~NNNNNNNNN-N: the one pattern of our temporary files.
const char* const kTemporaryMark = ".~";

// Beside the target, so that the final rename stays within one folder. The counter keeps two names
// made in the same clock tick of one process apart. The form must stay in step with
// IsOurTemporaryOf, or leftovers are no longer recognised.
fs::path TemporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temp = target;
    temp += kTemporaryMark + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
    return temp;
}

// Strict, because a match may be deleted. For target a.frm, a.frm.~12-3 matches: digits, one dash,
// digits. a.frm.~12- lacks the last digits, a.frm.~x-1 has a foreign character, and b.frm.~12-3
// belongs to another file. Char is a template parameter because native path characters differ
// between the systems.
template <typename Char>
bool IsOurTemporaryOf(const std::basic_string<Char>& name, const std::basic_string<Char>& target) {
    const size_t prefix = target.size() + 2;
    if (name.size() <= prefix || name.compare(0, target.size(), target) != 0 ||
        name[target.size()] != '.' || name[target.size() + 1] != '~')
        return false;
    size_t digits = 0, dashes = 0;
    bool digitAfterDash = false;
    for (size_t i = prefix; i < name.size(); ++i) {
        const Char c = name[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            digitAfterDash = dashes == 1;
        } else if (c == '-' && digits > 0 && dashes == 0) {
            ++dashes;
        } else {
            return false;
        }
    }
    return dashes == 1 && digitAfterDash;
}

// A fixed name, unlike the temporary's: the next save has to find the backup by it.
fs::path BackupOf(const fs::path& target) {
    fs::path backup = target;
    backup += ".velk-backup";
    return backup;
}

// --- the system's calls, each with its twin ---

#ifndef _WIN32

using Handle = int;
constexpr Handle kNoHandle = -1;

unsigned long LastError() {
    return static_cast<unsigned long>(errno);
}

// Paths removed when a signal ends the process. Plain arrays: the handler
// may only make async-signal-safe calls.
constexpr int kCleanupSlots = 16;
constexpr size_t kCleanupPathBytes = 4096;
// One registered path. The handler looks at path only while used is set, so used goes up last and
// comes down when the owner is done.
struct CleanupSlot {
    volatile std::sig_atomic_t used = 0;
    char path[kCleanupPathBytes] = {};
};
CleanupSlot g_cleanup[kCleanupSlots];
// Set while a save writes: SIGXFSZ then fails that write (EFBIG) and the
// save cleans up after itself instead of the process dying half-way.
volatile std::sig_atomic_t g_saving = 0;

// Removes the registered paths and then lets the signal end the process as it would have without a
// handler, so that the parent sees the true cause.
extern "C" void RemoveLeftoversAndDie(int sig) {
    if (sig == SIGXFSZ && g_saving)
        return;
    // From the last slot down: slots are given out from the first free one, so a folder registered
    // before the files in it is normally tried after them. rmdir handles the folder that unlink
    // refuses.
    for (int i = kCleanupSlots - 1; i >= 0; --i) {
        if (!g_cleanup[i].used)
            continue;
        if (unlink(g_cleanup[i].path) != 0)
            rmdir(g_cleanup[i].path);
    }
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one takes effect when the
    // handler returns.
    raise(sig);
}

// Only signals the program left at their default: its own handlers win.
// Looked at anew each time, as a program may change them between saves.
void InstallCleanupHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction old {};
        // The first call only queries. An ignored signal stays ignored, and a signal that already
        // has our handler is skipped too, which makes repeated calls harmless.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveLeftoversAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

// A plain flag and not a count: scopes have to follow one another, since the end of an inner one
// would clear the flag for the outer.
struct SavingScope {
    SavingScope() { g_saving = 1; }
    ~SavingScope() { g_saving = 0; }
};

// The target as found: what it is and what a replacement takes over.
struct Examined {
    bool exists = false;
    FileInfo info;
    struct stat st {};
};

// A missing target is a success with exists left false; only other errors fail. lstat does not
// follow a link put in place after the target was resolved.
bool Examine(const fs::path& target, Examined& e, std::string& why) {
    if (lstat(target.c_str(), &e.st) != 0) {
        if (errno == ENOENT)
            return true;
        why = SystemErrorText(LastError());
        return false;
    }
    e.exists = true;
    e.info = InfoOf(Utf8Of(target));
    // The type from lstat has the last word: what is not a regular file itself is marked Other,
    // and CheckTarget then refuses it.
    if (!S_ISREG(e.st.st_mode))
        e.info.type = FileInfo::Type::Other;
    return true;
}

// Whether writing the file in place would be allowed: the folder's
// permission to rename is not the file's permission to change.
bool ProbeWritable(const fs::path& target, Failure& failure, std::string& why) {
    // Opened without O_TRUNC, so the probe changes nothing. O_NONBLOCK keeps the open from waiting
    // should the name have become a pipe meanwhile.
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (probe < 0) {
        failure = Failure::Refused;
        why = "cannot be written: " + SystemErrorText(LastError());
        return false;
    }
    close(probe);
    return true;
}

// Made new, never over an existing name, and locked while it lives: a
// later save removes only the temporary files nobody holds.
Handle CreateNew(const fs::path& p, unsigned mode, unsigned long& err) {
    const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        err = LastError();
        return kNoHandle;
    }
    // The system drops this lock when the descriptor is closed, also when the process is killed.
    // That is how RemoveIfAbandoned tells a leftover from a file still being written.
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// No truncation on opening: RewriteInPlace still has to read the old bytes through this handle.
// err is set only on failure.
Handle OpenForRewrite(const fs::path& p, unsigned long& err) {
    const int fd = open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        err = LastError();
    return fd;
}

void TakeOwnership(Handle fd, const Examined& e) {
    if (!e.exists)
        return;
    // Owner and group where permitted (the group alone often is), then the
    // mode: a change of owner clears the set-id bits.
    if (fchown(fd, e.st.st_uid, e.st.st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), e.st.st_gid);
    // The mask keeps permission, set-id and sticky bits and drops the file type bits of st_mode.
    fchmod(fd, e.st.st_mode & 07777);
}

// Reads exactly size bytes or fails. pread may deliver fewer at a time, so the loop goes on from
// got; an end of file before size means the file shrank since it was examined and is reported as
// EIO.
bool ReadAllAt0(Handle fd, size_t size, std::vector<uint8_t>& bytes, unsigned long& err) {
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? LastError() : static_cast<unsigned long>(EIO);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// A short write is continued, not failed: if 6 of 10 bytes were taken, the next call writes the
// remaining 4 at offset 6. Size 0 succeeds without a call.
bool WriteAllAt0(Handle fd, const uint8_t* data, size_t size, unsigned long& err) {
    off_t at = 0;
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = LastError();
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

bool Truncate(Handle fd, uint64_t size, unsigned long& err) {
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        return true;
    err = LastError();
    return false;
}

bool Sync(Handle fd, unsigned long& err) {
    if (fsync(fd) == 0)
        return true;
    err = LastError();
    return false;
}

bool Close(Handle fd, unsigned long& err) {
    if (close(fd) == 0)
        return true;
    err = LastError();
    return false;
}

// The renames and removals reach the disk with the folder's entry.
void SyncFolderOf(const fs::path& p) {
    // A bare file name has no parent path; its folder is the current one. Failures here are
    // ignored, as the rename or removal itself has already happened.
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// rename swaps the name in one step, so another program finds either the old file or the new one
// under it.
bool RenameOver(const fs::path& from, const fs::path& to, unsigned long& err) {
    if (rename(from.c_str(), to.c_str()) == 0) {
        SyncFolderOf(to);
        return true;
    }
    err = LastError();
    return false;
}

// Never over a name that came to exist meanwhile.
bool RenameNoReplace(const fs::path& from, const fs::path& to, unsigned long& err) {
    // rename would silently replace an existing name, whereas link fails with EEXIST. Between link
    // and unlink the file has both names, so it is at no moment without one.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        SyncFolderOf(to);
        return true;
    }
    if (errno == EEXIST) {
        err = LastError();
        return false;
    }
    // A file system without hard links: the name was free a moment ago.
    return RenameOver(from, to, err);
}

void Remove(const fs::path& p) {
    unlink(p.c_str());
}

bool Exists(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// A temporary file of ours that no save holds any more.
void RemoveIfAbandoned(const fs::path& p) {
    // The lock is tried on the opened file and succeeds only when no running save holds it.
    // Anything but a regular file stays, even if its name fits the pattern.
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlink(p.c_str());
    close(fd);
}

// f_bavail counts the blocks open to ordinary users, without the reserve for the superuser. On
// false the outputs are not to be used; the caller then skips its room check.
bool FreeRoom(const fs::path& folder, uint64_t& bytes, uint64_t& block) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0)
        return false;
    block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    bytes = static_cast<uint64_t>(vfs.f_bavail) * block;
    return true;
}

// Read through the open handle, so it describes the very file written, even while that still has
// its temporary name; path is the name it will carry. If the file cannot be examined the stamp
// stays empty. hashedBytes equals size because the hash covers the whole contents.
FileStamp StampOfWritten(Handle fd, const std::string& path, uint64_t size, uint64_t hash) {
    FileStamp s;
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return s;
    s.path = path;
    s.exists = true;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = size;
#if defined(__APPLE__)
    s.modifiedNs = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 +
                   st.st_mtimespec.tv_nsec;
#else
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    s.hashedBytes = size;
    s.hash = hash;
    return s;
}

#else  // _WIN32

using Handle = HANDLE;
const Handle kNoHandle = INVALID_HANDLE_VALUE;

// Nothing to mark: no signal ends a save half-way here.
struct SavingScope {
    SavingScope() {}
    ~SavingScope() {}
};

struct Examined {
    bool exists = false;
    FileInfo info;
};

// A text in why is the only sign of failure, so why has to be empty on entry.
bool Examine(const fs::path& target, Examined& e, std::string& why) {
    e.info = InfoOf(Utf8Of(target), &why);
    if (!why.empty())
        return false;
    e.exists = e.info.type != FileInfo::Type::Missing;
    return true;
}

// Opened as the replacement will need it: a program that holds the file
// open without sharing its deletion would make the rename fail.
bool ProbeWritable(const fs::path& target, Failure& failure, std::string& why) {
    HANDLE h = CreateFileW(target.wstring().c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        failure = Failure::Refused;
        why = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION
                  ? "is open in another program; close it there and save again"
                  : "cannot be written: " + SystemErrorText(err);
        return false;
    }
    // A device name such as CON or NUL can also be opened for writing; only a disk file passes.
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) {
        failure = Failure::Refused;
        why = "is not a regular file";
    }
    return disk;
}

// Not shared for deletion while it lives: a later save cannot remove the
// temporary file of a save still running.
Handle CreateNew(const fs::path& p, unsigned, unsigned long& err) {
    HANDLE h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        err = GetLastError();
    return h;
}

Handle OpenForRewrite(const fs::path& p, unsigned long& err) {
    HANDLE h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        err = GetLastError();
    return h;
}

// Nothing is carried over here; the function exists so that the shared save code reads the same on
// both systems.
void TakeOwnership(Handle, const Examined&) {}

// ReadFile and WriteFile move the handle's position, unlike pread and pwrite. A rewrite reads,
// writes and perhaps restores through one handle, so each pass must first return to the start.
bool SeekTo0(Handle h, unsigned long& err) {
    LARGE_INTEGER zero{};
    if (SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
        return true;
    err = GetLastError();
    return false;
}

bool ReadAllAt0(Handle h, size_t size, std::vector<uint8_t>& bytes, unsigned long& err) {
    if (!SeekTo0(h, err))
        return false;
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        // The count of one call is a 32-bit DWORD, so large files go in pieces of at most 1 GiB:
        // 2.5 GiB takes at least three reads.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        if (!ReadFile(h, bytes.data() + got, want, &n, nullptr)) {
            err = GetLastError();
            return false;
        }
        // A successful read of no bytes is the end of the file; without this check a file that
        // shrank would keep the loop running for ever.
        if (n == 0) {
            err = ERROR_HANDLE_EOF;
            return false;
        }
        got += n;
    }
    return true;
}

bool WriteAllAt0(Handle h, const uint8_t* data, size_t size, unsigned long& err) {
    if (!SeekTo0(h, err))
        return false;
    while (size > 0) {
        DWORD n = 0;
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

// SetEndOfFile cuts at the current position, which is therefore moved first. It stays there, so a
// later pass has to seek back.
bool Truncate(Handle h, uint64_t size, unsigned long& err) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h))
        return true;
    err = GetLastError();
    return false;
}

bool Sync(Handle h, unsigned long& err) {
    if (FlushFileBuffers(h))
        return true;
    err = GetLastError();
    return false;
}

bool Close(Handle h, unsigned long& err) {
    if (CloseHandle(h))
        return true;
    err = GetLastError();
    return false;
}

// The write-through flag makes the call return only once the move is on disk, which on POSIX is
// left to SyncFolderOf.
bool RenameOver(const fs::path& from, const fs::path& to, unsigned long& err) {
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    err = GetLastError();
    return false;
}

// Without the replace flag the move fails when the name exists, so an existing backup is kept.
bool RenameNoReplace(const fs::path& from, const fs::path& to, unsigned long& err) {
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    err = GetLastError();
    return false;
}

void Remove(const fs::path& p) {
    DeleteFileW(p.wstring().c_str());
}

bool Exists(const fs::path& p) {
    return GetFileAttributesW(p.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A save still running holds its temporary file without sharing deletion.
void RemoveIfAbandoned(const fs::path& p) {
    DeleteFileW(p.wstring().c_str());
}

// available is what this user may still use, quotas included. block is a fixed rounding unit here,
// not one asked of the disk.
bool FreeRoom(const fs::path& folder, uint64_t& bytes, uint64_t& block) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(folder.wstring().c_str(), &available, &total, &free))
        return false;
    bytes = available.QuadPart;
    block = 4096;
    return true;
}

FileStamp StampOfWritten(Handle h, const std::string& path, uint64_t size, uint64_t hash) {
    FileStamp s;
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!GetFileInformationByHandle(h, &bh))
        return s;
    s.path = path;
    s.exists = true;
    s.device = bh.dwVolumeSerialNumber;
    s.inode = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
    s.size = size;
    const uint64_t ticks =
        (static_cast<uint64_t>(bh.ftLastWriteTime.dwHighDateTime) << 32) |
        bh.ftLastWriteTime.dwLowDateTime;
    s.modifiedNs = static_cast<int64_t>(ticks) * 100;
    s.hashedBytes = size;
    s.hash = hash;
    return s;
}

#endif  // _WIN32

// --- the save, the same on every system ---

uint64_t Fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The temporary files of saves that a kill ended, ours by their exact name.
void RemoveAbandonedTemporaries(const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto name = target.filename().native();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto entry = it->path().filename().native();
        if (IsOurTemporaryOf(entry, name))
            RemoveIfAbandoned(it->path());
    }
}

std::optional<fs::path> ResolveSaveTarget(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no file name";
        return std::nullopt;
    }
    std::error_code ec;
    fs::path target = SaveTarget(PathFromUtf8(path), ec);
    if (ec) {
        why = ec == std::errc::too_many_symbolic_link_levels ? "is a loop of symbolic links"
                                                             : ec.message();
        return std::nullopt;
    }
    return target;
}

// The backup an interrupted rewrite left of this file: its own name's, or
// (a file of several names) that of another of its names in the folder.
fs::path BackupFor(const fs::path& target, const Examined& e) {
    const fs::path own = BackupOf(target);
    if (Exists(own))
        return own;
    if (!e.exists || e.info.links < 2)
        return {};
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string suffix = ".velk-backup";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8Of(it->path().filename());
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const FileInfo other =
            InfoOf(Utf8Of(folder / PathFromUtf8(name.substr(0, name.size() - suffix.size()))));
        if (other.type == FileInfo::Type::Regular && other.device == e.info.device &&
            other.inode == e.info.inode)
            return it->path();
    }
    return {};
}

// The refusals every save and its check share; e is filled on success.
SaveResult CheckTarget(const std::string& path, const fs::path& target, Examined& e) {
    std::string examined;
    if (!Examine(target, e, examined))
        return SaveResult::Fail(Failure::Refused, path, examined);
    if (e.exists && e.info.type != FileInfo::Type::Regular)
        return SaveResult::Fail(Failure::Refused, path, "is not a regular file");
    Failure failure = Failure::None;
    std::string why;
    if (e.exists && !ProbeWritable(target, failure, why))
        return SaveResult::Fail(failure, path, why);
    const fs::path backup = BackupFor(target, e);
    if (!backup.empty())
        return SaveResult::Fail(
            Failure::BackupFound, path,
            "an interrupted save left its earlier contents in " + Utf8Of(backup) +
                "; nothing was written (keep what you need of it, remove it, then save again)");
    return {};
}

// In place, every name showing the same file: the old bytes go to the
// backup first and stay there until the new ones are complete and synced.
SaveResult RewriteInPlace(const std::string& path, const fs::path& target, const Examined& e,
                          const uint8_t* data, size_t size) {
    unsigned long err = 0;
    Handle fd = OpenForRewrite(target, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::Refused, path, "cannot be written: " + SystemErrorText(err));
    // Kept in memory until the end: the old bytes first fill the backup and later undo a failed
    // rewrite.
    std::vector<uint8_t> old;
    if (!ReadAllAt0(fd, static_cast<size_t>(e.info.size), old, err)) {
        unsigned long ignored = 0;
        Close(fd, ignored);
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be read before it is rewritten: " + SystemErrorText(err));
    }

    // Made under the target's own temporary name: a kill while it is written
    // leaves what the next save removes.
    const fs::path backup = BackupOf(target);
    const fs::path temp = TemporaryBeside(target);
    {
        // Registers the temporary name only. The backup itself is never registered, because a
        // signal during the rewrite must leave it in place.
        RemovedOnSignal leftover(Utf8Of(temp));
        SavingScope saving;
        Handle b = CreateNew(temp, 0600, err);
        bool ok = b != kNoHandle;
        if (ok) {
            TakeOwnership(b, e);
            ok = WriteAllAt0(b, old.data(), old.size(), err) && Sync(b, err);
            // Close gets its own error variable, so that a failure to close does not hide the
            // error of the write before it.
            unsigned long closeErr = 0;
            if (!Close(b, closeErr) && ok) {
                ok = false;
                err = closeErr;
            }
            if (ok)
                Step("temporary-written");
            // The backup name appears only now, on complete and synced contents, so whoever finds
            // it can rely on having all the old bytes.
            ok = ok && RenameNoReplace(temp, backup, err);
            if (!ok)
                Remove(temp);
        }
        if (!ok) {
            // The target has not been touched up to here, so there is nothing to restore.
            unsigned long ignored = 0;
            Close(fd, ignored);
            return SaveResult::Fail(Failure::WriteFailed, path,
                                    "cannot be written: its backup " + Utf8Of(backup) +
                                        " cannot be made: " + SystemErrorText(err));
        }
    }
    Step("backup-written");

    bool ok;
    {
        SavingScope saving;
        // Written over the old bytes and cut afterwards: 100 new bytes over 300 old ones replace
        // the first 100, then the file is shortened to 100. The sync must come before the backup
        // is removed, or a crash could lose both versions.
        ok = WriteAllAt0(fd, data, size, err);
        if (ok)
            Step("rewrite-written");
        ok = ok && Truncate(fd, size, err) && Sync(fd, err);
    }
    if (!ok) {
        // err keeps the cause that the user is told; the steps of the restoration report into
        // ignored.
        unsigned long ignored = 0;
        // The old bytes back; the backup goes only when that worked.
        const bool restored = WriteAllAt0(fd, old.data(), old.size(), ignored) &&
                              Truncate(fd, old.size(), ignored) && Sync(fd, ignored);
        Close(fd, ignored);
        if (restored)
            Remove(backup);
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be written: " + SystemErrorText(err) +
                                    (restored ? std::string()
                                              : "; its earlier contents are in " + Utf8Of(backup)));
    }
    Step("rewrite-synced");
    SaveResult result;
    // Taken after the sync and before the close, as it needs the handle.
    result.written = StampOfWritten(fd, path, size, Fnv1a(data, size));
    Close(fd, err);
    Remove(backup);
#ifndef _WIN32
    // Brings the removal to disk. Otherwise the backup could be back after a power loss, and the
    // next save would refuse with BackupFound.
    SyncFolderOf(backup);
#endif
    return result;
}

// A new file beside the target, synced, renamed over it.
SaveResult ReplaceByRename(const std::string& path, const fs::path& target, const Examined& e,
                           const uint8_t* data, size_t size) {
    const fs::path temp = TemporaryBeside(target);
    // Stays registered until the function returns. After a successful rename the temporary name is
    // gone, so a late signal finds nothing to remove.
    RemovedOnSignal leftover(Utf8Of(temp));
    unsigned long err = 0;
    // A replacement starts private, since the old file may have been, and gets the old mode from
    // TakeOwnership. A new file gets the usual mode, narrowed by the umask.
    Handle fd = CreateNew(temp, e.exists ? 0600 : 0666, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be created: " + SystemErrorText(err));
    TakeOwnership(fd, e);
    bool ok;
    {
        SavingScope saving;
        // Synced before the rename: otherwise a crash could leave the target's name on contents
        // that never reached the disk.
        ok = WriteAllAt0(fd, data, size, err) && Sync(fd, err);
    }
    SaveResult result;
    if (ok)
        result.written = StampOfWritten(fd, path, size, Fnv1a(data, size));
    unsigned long closeErr = 0;
    // Close stands first in the condition so that the handle is closed on failure too; its error
    // counts only if none came before.
    if (!Close(fd, closeErr) && ok) {
        ok = false;
        err = closeErr;
    }
    if (ok)
        Step("temporary-written");
    if (ok && !RenameOver(temp, target, err)) {
        ok = false;
#ifdef _WIN32
        // The probe in CheckTarget passed, but another program may have opened the file since
        // then.
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
            err == ERROR_LOCK_VIOLATION) {
            Remove(temp);
            return SaveResult::Fail(Failure::WriteFailed, path,
                                    "is open in another program; close it there and save again (" +
                                        SystemErrorText(err) + ")");
        }
#endif
    }
    if (!ok) {
        // The failed step's error is kept: the clean-up may set its own.
        Remove(temp);
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be written: " + SystemErrorText(err));
    }
    return result;
}

}  // namespace

// Registration may quietly not happen: for an empty or overlong path, or when all slots are taken.
// The save then works as usual, and only the removal by a signal is lost.
RemovedOnSignal::RemovedOnSignal(const std::string& path) {
#ifndef _WIN32
    std::string native = PathFromUtf8(path).string();
    if (native.empty() || native.size() >= kCleanupPathBytes)
        return;
    InstallCleanupHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (g_cleanup[i].used)
            continue;
        // The path goes in before used is set: a handler that runs between the two skips the slot
        // instead of unlinking half a name.
        std::memcpy(g_cleanup[i].path, native.c_str(), native.size() + 1);
        g_cleanup[i].used = 1;
        slot_ = i;
        return;
    }
#else
    (void)path;
#endif
}

RemovedOnSignal::~RemovedOnSignal() {
#ifndef _WIN32
    // Only frees the slot; removing the file in the normal course is up to the code that made it.
    if (slot_ >= 0)
        g_cleanup[slot_].used = 0;
#endif
}

// Follows links as a save does, so the name is that of the file really written. A path that cannot
// be resolved just gets the suffix.
std::string BackupPathOf(const std::string& path) {
    std::string why;
    const std::optional<fs::path> target = ResolveSaveTarget(path, why);
    return target ? Utf8Of(BackupOf(*target)) : path + ".velk-backup";
}

// Goes through the same refusals as a save but leaves the target's contents alone. A good result
// is no promise, as room and permissions can change before the save.
SaveResult CanWriteFileReplacing(const std::string& path, uint64_t size) {
    std::string why;
    const std::optional<fs::path> resolved = ResolveSaveTarget(path, why);
    if (!resolved)
        return SaveResult::Fail(Failure::Refused, path, why);
    const fs::path& target = *resolved;
    Examined e;
    if (SaveResult refused = CheckTarget(path, target, e); !refused)
        return refused;

    // A replacement needs room for the whole new file beside the old one; a
    // rewrite in place for the backup and what the file grows by.
    const bool inPlace = e.exists && e.info.links > 1;
    // In place, an old size of 1000 and a new one of 1500 need 1000 for the backup and 500 for the
    // growth; a new size of 800 needs only the 1000. The comparison also keeps the unsigned
    // subtraction from wrapping.
    const uint64_t needed = inPlace ? e.info.size + (size > e.info.size ? size - e.info.size : 0)
                                    : size;
    uint64_t free = 0, block = 1;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (needed > 0 && FreeRoom(folder, free, block)) {
        // Rounded up to whole blocks, as files occupy them: 5000 bytes at a block of 4096 count as
        // 8192.
        const uint64_t rounded = (needed + block - 1) / block * block;
        if (rounded > free)
            return SaveResult::Fail(Failure::NoRoom, path,
                                    "not enough room on its disk: " + std::to_string(free) +
                                        " bytes free, " + std::to_string(needed) + " needed");
    }
    if (inPlace)
        return {};

    // Free room does not show that the folder accepts new files, so an empty one is made and
    // removed again.
    const fs::path temp = TemporaryBeside(target);
    RemovedOnSignal leftover(Utf8Of(temp));
    unsigned long err = 0;
    Handle fd = CreateNew(temp, 0600, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be created: " + SystemErrorText(err));
    Close(fd, err);
    Remove(temp);
    return {};
}

// The order matters: all refusals, the check for foreign changes included, come before the first
// step that removes or writes anything.
SaveResult WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size,
                              const SaveOptions& options) {
    std::string why;
    const std::optional<fs::path> resolved = ResolveSaveTarget(path, why);
    if (!resolved)
        return SaveResult::Fail(Failure::Refused, path, why);
    const fs::path& target = *resolved;
#ifndef _WIN32
    InstallCleanupHandlers();
#endif
    Examined e;
    if (SaveResult refused = CheckTarget(path, target, e); !refused)
        return refused;
    // Without a stamp in the options the contents found on disk are replaced unasked.
    if (options.unchangedSince && !UnchangedSince(*options.unchangedSince))
        return SaveResult::Fail(Failure::Changed, path,
                                "has changed on disk since it was read; nothing was written");
    RemoveAbandonedTemporaries(target);
    // A rename would give the new contents to this one name and leave the file's other names on
    // the old ones, so several links call for the rewrite.
    if (e.exists && e.info.links > 1)
        return RewriteInPlace(path, target, e, data, size);
    return ReplaceByRename(path, target, e, data, size);
}

namespace test_hooks {
// One hook for the whole process; null switches it off again.
void SetSaveStepHook(SaveStepHook hook) {
    g_stepHook = hook;
}
}  // namespace test_hooks

}  // namespace velk
