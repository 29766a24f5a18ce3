/*
 * Saves a whole file while keeping its old contents on disk until the new ones are synced.
 * WriteFileReplacing resolves links, runs the refusals of CheckTarget, clears abandoned
 * temporaries and then takes one of two ways. Usually a synced temporary is renamed over the
 * target; a file with several hard links is rewritten in place, after its old bytes were stored
 * under the backup name. A backup that is still there makes later saves refuse until it is
 * removed. CheckSaveTarget and CanWriteFileReplacing run the same refusals ahead of a save.
 */
#include "platform/safe_save.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>

#include "platform/safe_save_system.h"

// The save, the same on every system; its calls to the system are the
// twins of safe_save_system.h.

namespace velk {

namespace {

using namespace save_system;
using Failure = SaveResult::Failure;

test_hooks::SaveStepHook g_stepHook = nullptr;

void Step(const char* name) {
    if (g_stepHook)
        g_stepHook(name);
}

// The file a save writes: path itself, or the file its chain of links names,
// even when that file does not exist yet (a dangling link is saved through).
fs::path SaveTarget(fs::path p, std::error_code& ec) {
    // Each pass follows one link, so a loop such as a -> b -> a uses up the 40 passes and ends in
    // the error below.
    for (int hops = 0; hops < 40; ++hops) {
        fs::file_status st = fs::symlink_status(p, ec);
        if (st.type() == fs::file_type::not_found) {
            // A missing file is a valid target, so an error set for its absence must not reach the
            // caller.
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
        // A relative link counts from the folder that holds it: /a/x pointing to ../b/f becomes
        // /a/../b/f.
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

// NAME.~NNNNNNNNN-N: the one pattern of our temporary files.
const char* const kTemporaryMark = ".~";

// The temporary shares the target's folder so that the later rename stays within one file system.
// The counter keeps names apart when two saves of this process read the same clock value: with
// stamp 123 and counter 4, "notes.txt" gives "notes.txt.~123-4".
fs::path TemporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temp = target;
    temp += kTemporaryMark + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
    return temp;
}

// Strict on purpose, since a match may be deleted. For "a.txt" it accepts "a.txt.~12-3" but not
// "a.txt.~12", "a.txt.~-3", "a.txt.~12-" or "a.txt.~12-3.bak". Char is a parameter because the
// native characters of a path are wide on Windows.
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
            // Digits before the dash leave this false, so at least one digit has to follow the
            // dash.
            digitAfterDash = dashes == 1;
        } else if (c == '-' && digits > 0 && dashes == 0) {
            ++dashes;
        } else {
            return false;
        }
    }
    return dashes == 1 && digitAfterDash;
}

fs::path BackupOf(const fs::path& target) {
    fs::path backup = target;
    backup += ".velk-backup";
    return backup;
}

// 64-bit FNV-1a: each byte is xored in before the multiplication, and the product wraps modulo
// 2^64 by design. Empty data returns the start value.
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
    // A bare file name has an empty parent path, which cannot be opened as a folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto name = target.filename().native();
    // An error just ends the scan: this clean-up is best effort and does not stop the save.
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
// Only a regular file is a backup: a save makes nothing else of that name.
fs::path BackupFor(const fs::path& target, const Examined& e) {
    fs::path own = BackupOf(target);
    if (KindOfName(own) == NameKind::Regular)
        return own;
    // A file with a single name has no other name under which a backup could stand.
    if (!e.exists || e.info.links < 2)
        return {};
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string suffix = ".velk-backup";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8Of(it->path().filename());
        // Also skips an entry named exactly ".velk-backup", which has no file name in front of the
        // suffix.
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // Without the suffix, the entry names the file it was made for; equal device and inode
        // show that it is ours. If a.txt and b.txt are one file and a save through b.txt was cut
        // short, saving a.txt finds b.txt.velk-backup here.
        const FileInfo other =
            InfoOf(Utf8Of(folder / PathFromUtf8(name.substr(0, name.size() - suffix.size()))));
        if (other.type == FileInfo::Type::Regular && other.device == e.info.device &&
            other.inode == e.info.inode && KindOfName(it->path()) == NameKind::Regular)
            return it->path();
    }
    return {};
}

// What stands at the backup's name when it is no backup: "a folder"...;
// empty when nothing does, or a backup.
std::string InTheWayOfTheBackup(const fs::path& backup) {
    switch (KindOfName(backup)) {
        case NameKind::Missing:
        case NameKind::Regular:
            return {};
        case NameKind::Folder:
            return "a folder";
        case NameKind::Link:
            return "a symbolic link";
        case NameKind::Fifo:
            return "a FIFO";
        case NameKind::Device:
            return "a device";
        case NameKind::Socket:
            return "a socket";
        case NameKind::Other:
            break;
    }
    return "something that is no regular file";
}

// The refusals every save and its check share; e is filled on success.
SaveResult CheckTarget(const std::string& path, const fs::path& target, Examined& e,
                       bool replaceLinks = false) {
    std::string examined;
    if (replaceLinks && KindOfName(target) == NameKind::Link)
        e = {};  // the link goes, whatever it names
    else if (!Examine(target, e, examined))
        return SaveResult::Fail(Failure::Refused, path, examined);
    if (e.exists && e.info.type != FileInfo::Type::Regular)
        return SaveResult::Fail(Failure::Refused, path, "is not a regular file");
    Failure failure = Failure::None;
    std::string why;
    // On POSIX systems a rename needs rights to the folder, not to the file, so without this probe
    // a write-protected file could be replaced.
    if (e.exists && !ProbeWritable(target, failure, why))
        return SaveResult::Fail(failure, path, why);
    // A rewrite in place needs the name for its backup.
    const fs::path own = BackupOf(target);
    if (const std::string thing = InTheWayOfTheBackup(own); !thing.empty())
        return SaveResult::Fail(Failure::Refused, path,
                                Utf8Of(own) + " is " + thing +
                                    " in the way of the save's backup; nothing was written "
                                    "(move it away, then save again)");
    // The backup may be the only whole copy of the earlier contents, so the choice between it and
    // the target is left to the user.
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
    // Opened before a backup is made, so a target that cannot be written is refused with nothing
    // created.
    Handle fd = OpenForRewrite(target, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::Refused, path,
                                "cannot be written: " + SystemErrorText(err));
    std::vector<uint8_t> old;
    // The old bytes stay in memory for two uses: filling the backup, and putting the target back
    // if the rewrite fails.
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
        RemovedOnSignal leftover(Utf8Of(temp));
        SavingScope saving;
        Handle b = CreateNew(temp, 0600, err);
        bool ok = b != kNoHandle;
        if (ok) {
            TakeOwnership(b, e);
            // The backup must be on disk before the target is touched; otherwise a power cut
            // during the rewrite could cost both copies.
            ok = WriteAllAt0(b, old.data(), old.size(), err) && Sync(b, err);
            unsigned long closeErr = 0;
            // Close comes first in the condition so that it runs after a failed write too. Its
            // error counts only when the steps before it succeeded, so the first error is the one
            // reported.
            if (!Close(b, closeErr) && ok) {
                ok = false;
                err = closeErr;
            }
            if (ok)
                Step("temporary-written");
            // Renaming after the sync means the backup's name appears only with complete contents.
            // Not replacing protects a file that took the name since CheckTarget looked.
            ok = ok && RenameNoReplace(temp, backup, err);
            if (!ok)
                Remove(temp);
        }
        if (!ok) {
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
        ok = WriteAllAt0(fd, data, size, err);
        if (ok)
            Step("rewrite-written");
        // Writing does not shorten a file: 10 new bytes over 25 old ones leave 15 old bytes at the
        // end until Truncate cuts them off.
        ok = ok && Truncate(fd, size, err) && Sync(fd, err);
    }
    if (!ok) {
        unsigned long ignored = 0;
        // The old bytes back; the backup goes only when that worked.
        const bool restored = WriteAllAt0(fd, old.data(), old.size(), ignored) &&
                              Truncate(fd, old.size(), ignored) && Sync(fd, ignored);
        Close(fd, ignored);
        // If restoring failed, the backup stays, the message names it, and the next save stops
        // with BackupFound.
        if (restored)
            Remove(backup);
        return SaveResult::Fail(
            Failure::WriteFailed, path,
            "cannot be written: " + SystemErrorText(err) +
                (restored ? std::string() : "; its earlier contents are in " + Utf8Of(backup)));
    }
    Step("rewrite-synced");
    SaveResult result;
    result.written = StampOfWritten(fd, path, size, Fnv1a(data, size));
    Close(fd, err);
    // Only now, with the new bytes synced, is the backup no longer needed. Syncing the folder
    // makes the removal last; a backup that came back after a crash would block the next save.
    Remove(backup);
    SyncFolderOf(backup);
    return result;
}

// A new file beside the target, synced, renamed over it.
SaveResult ReplaceByRename(const std::string& path, const fs::path& target, const Examined& e,
                           const uint8_t* data, size_t size) {
    const fs::path temp = TemporaryBeside(target);
    RemovedOnSignal leftover(Utf8Of(temp));
    unsigned long err = 0;
    // For an existing file the temporary starts out open to its owner alone. A new file asks for
    // 0666, which the umask reduces as for other newly created files on POSIX systems.
    Handle fd = CreateNew(temp, e.exists ? 0600 : 0666, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be created: " + SystemErrorText(err));
    TakeOwnership(fd, e);
    bool ok;
    {
        SavingScope saving;
        // Synced before the rename, since otherwise the new name could reach the disk ahead of the
        // data and a crash would leave a damaged file in place of the old one.
        ok = WriteAllAt0(fd, data, size, err) && Sync(fd, err);
    }
    SaveResult result;
    if (ok)
        result.written = StampOfWritten(fd, path, size, Fnv1a(data, size));
    unsigned long closeErr = 0;
    if (!Close(fd, closeErr) && ok) {
        ok = false;
        err = closeErr;
    }
    if (ok)
        Step("temporary-written");
    if (ok && !RenameOver(temp, target, err)) {
        ok = false;
        // An empty string means the error is of another kind; it then falls through to the general
        // message below.
        if (const std::string held = HeldByAnotherProgram(err); !held.empty()) {
            Remove(temp);
            return SaveResult::Fail(Failure::WriteFailed, path, held);
        }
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

// The backup stands beside the file the links lead to: for a link "a" to "d/b" this gives
// "d/b.velk-backup". If the links cannot be resolved, the name is formed from path as given.
std::string BackupPathOf(const std::string& path) {
    std::string why;
    const std::optional<fs::path> target = ResolveSaveTarget(path, why);
    return target ? Utf8Of(BackupOf(*target)) : path + ".velk-backup";
}

SaveResult CheckSaveTarget(const std::string& path) {
    std::string why;
    const std::optional<fs::path> resolved = ResolveSaveTarget(path, why);
    if (!resolved)
        return SaveResult::Fail(Failure::Refused, path, why);
    Examined e;
    return CheckTarget(path, *resolved, e);
}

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
    // With 100 bytes on disk, a rewrite in place to 130 needs 100 + 30 = 130 and one to 60 still
    // needs 100 for the backup; a replacement needs just the new size.
    const uint64_t needed =
        inPlace ? e.info.size + (size > e.info.size ? size - e.info.size : 0) : size;
    uint64_t free = 0, block = 1;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // When the free room cannot be found out, this test is skipped instead of refusing the save.
    if (needed > 0 && FreeRoom(folder, free, block)) {
        // Files take up whole blocks: 5000 bytes in blocks of 4096 count as 8192.
        const uint64_t rounded = (needed + block - 1) / block * block;
        if (rounded > free)
            return SaveResult::Fail(Failure::NoRoom, path,
                                    "not enough room on its disk: " + std::to_string(free) +
                                        " bytes free, " + std::to_string(needed) + " needed");
    }
    if (inPlace)
        return {};

    const fs::path temp = TemporaryBeside(target);
    RemovedOnSignal leftover(Utf8Of(temp));
    unsigned long err = 0;
    // Creating an empty file and removing it again is the test of whether the folder accepts new
    // ones.
    Handle fd = CreateNew(temp, 0600, err);
    if (fd == kNoHandle)
        return SaveResult::Fail(Failure::WriteFailed, path,
                                "cannot be created: " + SystemErrorText(err));
    Close(fd, err);
    Remove(temp);
    return {};
}

SaveResult WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size,
                              const SaveOptions& options) {
    std::string why;
    // With replaceLinks the path is not resolved, so the rename replaces the link itself and not
    // the file it names.
    const std::optional<fs::path> resolved = options.replaceLinks
                                                 ? std::optional<fs::path>(PathFromUtf8(path))
                                                 : ResolveSaveTarget(path, why);
    // ResolveSaveTarget refuses an empty path itself; the replaceLinks way goes round it and is
    // caught here.
    if (!resolved || resolved->empty())
        return SaveResult::Fail(Failure::Refused, path, resolved ? "no file name" : why);
    const fs::path& target = *resolved;
    InstallCleanupHandlers();
    Examined e;
    if (SaveResult refused = CheckTarget(path, target, e, options.replaceLinks); !refused)
        return refused;
    // Comes before anything is written or removed, so a refusal leaves the folder as it was.
    if (options.unchangedSince && !UnchangedSince(*options.unchangedSince))
        return SaveResult::Fail(Failure::Changed, path,
                                "has changed on disk since it was read; nothing was written");
    RemoveAbandonedTemporaries(target);
    // A rename gives only this one name the new file, and the other hard links would go on showing
    // the old contents. With replaceLinks that separation is accepted.
    if (e.exists && e.info.links > 1 && !options.replaceLinks)
        return RewriteInPlace(path, target, e, data, size);
    return ReplaceByRename(path, target, e, data, size);
}

namespace test_hooks {
void SetSaveStepHook(SaveStepHook hook) {
    g_stepHook = hook;
}
}  // namespace test_hooks

}  // namespace velk
