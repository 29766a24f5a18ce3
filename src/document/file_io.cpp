#include "document/file_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <fstream>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define VELK_POSIX_FILES 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace velk {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool PathExists(const std::string& utf8) {
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(utf8), ec);
}

size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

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

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes,
                                                  std::string* reason) {
    auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (path.empty())
        return fail("no file name");
    std::error_code ec;
    std::filesystem::path p = PathFromUtf8(path);
    if (std::filesystem::is_directory(p, ec))
        return fail("is a folder");
    errno = 0;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return fail(errno ? std::generic_category().message(errno) : "cannot be opened");
    // In chunks as the file gives them, so a small file costs its size, not the
    // maximum (a size asked first could change before the read).
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> bytes;
    while (bytes.size() < maxBytes) {
        const size_t at = bytes.size();
        const size_t want = std::min(kChunk, maxBytes - at);
        bytes.resize(at + want);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(want));
        bytes.resize(at + static_cast<size_t>(in.gcount()));
        if (static_cast<size_t>(in.gcount()) < want)
            break;
    }
    return bytes;
}

// --- saves ---

namespace {

namespace fs = std::filesystem;

void SetReason(std::string* reason, std::string text) {
    if (reason)
        *reason = std::move(text);
}

// The file a save writes: path itself, or the file its chain of links names,
// even when that file does not exist yet (a dangling link is saved through).
fs::path SaveTarget(fs::path p, std::error_code& ec) {
    for (int hops = 0; hops < 40; ++hops) {
        fs::file_status st = fs::symlink_status(p, ec);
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
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

fs::path TemporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temp = target;
    temp += ".~" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
    return temp;
}

#if VELK_POSIX_FILES

// Paths removed when a signal ends the process. Plain arrays: the handler
// may only make async-signal-safe calls.
constexpr int kCleanupSlots = 16;
constexpr size_t kCleanupPathBytes = 4096;
struct CleanupSlot {
    volatile std::sig_atomic_t used = 0;
    char path[kCleanupPathBytes] = {};
};
CleanupSlot g_cleanup[kCleanupSlots];
// Set while a save writes: SIGXFSZ then fails that write (EFBIG) and the
// save cleans up after itself instead of the process dying half-way.
volatile std::sig_atomic_t g_saving = 0;

extern "C" void RemoveLeftoversAndDie(int sig) {
    if (sig == SIGXFSZ && g_saving)
        return;
    for (int i = kCleanupSlots - 1; i >= 0; --i) {
        if (!g_cleanup[i].used)
            continue;
        if (unlink(g_cleanup[i].path) != 0)
            rmdir(g_cleanup[i].path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Only signals the program left at their default: its own handlers win.
// Looked at anew each time, as a program may change them between saves.
void InstallCleanupHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveLeftoversAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

bool WriteAllAt(int fd, const uint8_t* data, size_t size) {
    off_t at = 0;
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ReadAllFrom(int fd, size_t size) {
    std::vector<uint8_t> bytes(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<size_t>(n);
    }
    return bytes;
}

// An existing target may be replaced only when it is a regular file that
// writing in place would be allowed to change: a device, a FIFO or a folder is
// never turned into a regular file, and the folder's permission to rename is
// not the file's permission to change.
bool CheckReplaceableTarget(const fs::path& target, struct stat& st, bool& exists,
                            std::string* reason) {
    exists = lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        SetReason(reason, ErrnoText(errno));
        return false;
    }
    if (!exists)
        return true;
    if (!S_ISREG(st.st_mode)) {
        SetReason(reason, "is not a regular file");
        return false;
    }
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (probe < 0) {
        SetReason(reason, "cannot be written: " + ErrnoText(errno));
        return false;
    }
    close(probe);
    return true;
}

// A file with more than one name is rewritten in place, so that every name
// keeps showing the same file. The old bytes are read first and put back
// when the write fails.
bool RewriteInPlace(const fs::path& target, const struct stat& st, const uint8_t* data,
                    size_t size, std::string* reason) {
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        SetReason(reason, "cannot be written: " + ErrnoText(errno));
        return false;
    }
    std::optional<std::vector<uint8_t>> old = ReadAllFrom(fd, static_cast<size_t>(st.st_size));
    if (!old) {
        SetReason(reason, "cannot be read before it is rewritten");
        close(fd);
        return false;
    }
    g_saving = 1;
    bool ok = WriteAllAt(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              fsync(fd) == 0;
    const int err = errno;
    if (!ok) {
        WriteAllAt(fd, old->data(), old->size());
        if (ftruncate(fd, static_cast<off_t>(old->size())) == 0)
            fsync(fd);
    }
    g_saving = 0;
    close(fd);
    if (!ok)
        SetReason(reason, "cannot be written: " + ErrnoText(err));
    return ok;
}

#endif

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::string& path) {
#if VELK_POSIX_FILES
    std::string native = PathFromUtf8(path).string();
    if (native.empty() || native.size() >= kCleanupPathBytes)
        return;
    InstallCleanupHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (g_cleanup[i].used)
            continue;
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
#if VELK_POSIX_FILES
    if (slot_ >= 0)
        g_cleanup[slot_].used = 0;
#endif
}

// The file a save of path writes: through links to the file they name.
static std::optional<fs::path> ResolveSaveTarget(const std::string& path, std::string* reason) {
    if (path.empty()) {
        SetReason(reason, "no file name");
        return std::nullopt;
    }
    std::error_code ec;
    fs::path target = SaveTarget(PathFromUtf8(path), ec);
    if (ec) {
        SetReason(reason, ec.message());
        return std::nullopt;
    }
    return target;
}

bool CanWriteFileReplacing(const std::string& path, std::string* reason) {
    std::error_code ec;
    const std::optional<fs::path> resolved = ResolveSaveTarget(path, reason);
    if (!resolved)
        return false;
    const fs::path& target = *resolved;
#if VELK_POSIX_FILES
    struct stat st {};
    bool exists = false;
    if (!CheckReplaceableTarget(target, st, exists, reason))
        return false;
    if (exists && st.st_nlink > 1)
        return true;  // rewritten in place
    const fs::path temp = TemporaryBeside(target);
    RemovedOnSignal leftover(temp.string());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetReason(reason, "cannot be created: " + ErrnoText(errno));
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
#else
    fs::file_status st = fs::status(target, ec);
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        SetReason(reason, "is not a regular file");
        return false;
    }
    return true;
#endif
}

bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size,
                        std::string* reason) {
    std::error_code ec;
    const std::optional<fs::path> resolved = ResolveSaveTarget(path, reason);
    if (!resolved)
        return false;
    const fs::path& target = *resolved;
#if VELK_POSIX_FILES
    InstallCleanupHandlers();
    struct stat st {};
    bool exists = false;
    if (!CheckReplaceableTarget(target, st, exists, reason))
        return false;
    if (exists && st.st_nlink > 1)
        return RewriteInPlace(target, st, data, size, reason);

    const fs::path temp = TemporaryBeside(target);
    RemovedOnSignal leftover(temp.string());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  exists ? 0600 : 0666);
    if (fd < 0) {
        SetReason(reason, "cannot be created: " + ErrnoText(errno));
        return false;
    }
    if (exists) {
        // Owner and group where permitted (the group alone often is), then
        // the mode: a change of owner clears the set-id bits.
        if (fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        fchmod(fd, st.st_mode & 07777);
    }
    g_saving = 1;
    bool ok = WriteAllAt(fd, data, size) && fsync(fd) == 0;
    int err = errno;
    g_saving = 0;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        SetReason(reason, "cannot be written: " + ErrnoText(err));
    }
    return ok;
#else
    fs::file_status st = fs::status(target, ec);
    const bool exists = !ec && fs::exists(st);
    if (exists && !fs::is_regular_file(st)) {
        SetReason(reason, "is not a regular file");
        return false;
    }
    const fs::path temp = TemporaryBeside(target);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            SetReason(reason, "cannot be created");
            return false;
        }
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            SetReason(reason, "cannot be written");
            return false;
        }
    }
    if (exists)
        fs::permissions(temp, st.permissions(), ec);
    ec.clear();
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        SetReason(reason, "cannot be written: " + ec.message());
        return false;
    }
    return true;
#endif
}

}  // namespace velk
