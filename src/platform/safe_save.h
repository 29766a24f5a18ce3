#pragma once

// The one way every save writes a file, and the removal of what a save
// leaves when a signal ends the process.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/input_file.h"

namespace velk {

// What a save came to: done, or why not as one text that names the file
// ("poll.frm: cannot be written: No space left on device").
struct SaveResult {
    enum class Failure {
        None,
        Refused,      // the target is no regular file, or may not be written
        Changed,      // another program changed it since it was read
        BackupFound,  // an interrupted save left its copy beside it
        NoRoom,       // its disk has not the room (the check before a transfer)
        WriteFailed,  // creating, writing or renaming failed; the old file is whole
        PathTooLong,  // a frame file's path is longer than the editor takes
        Checks,       // the frame checks refused it (they said why)
    };
    Failure failure = Failure::None;
    std::string text;   // empty when saved
    FileStamp written;  // the file as saved
    explicit operator bool() const { return failure == Failure::None; }
    static SaveResult Fail(Failure failure, const std::string& path, const std::string& why) {
        return {failure, path + ": " + why, {}};
    }
};

struct SaveOptions {
    // Refused (Changed) unless the target is still as stamped; the stamp
    // of a missing file refuses a file made there since.
    const FileStamp* unchangedSince = nullptr;
    // The program's own file (history, frame.dwn): a link of its name, symbolic
    // or hard, is replaced by the new file, never written through, so that a
    // link planted in the folder cannot lead the save to another file.
    bool replaceLinks = false;
};

// The one way every save writes a file. A temporary file in the same folder
// is written, synced and renamed over the target, so a failed write leaves an
// existing file exactly as it was; it takes the old file's mode and, where
// permitted, its owner and group. A link is saved through to the file it
// names (created when the link dangles), unless options.replaceLinks.
// Refused, with nothing changed: a target that is not a regular file, a file
// the user may not write, a target beside which an interrupted save left its
// backup (BackupPathOf, a regular file), and one whose backup's name is taken
// by anything else (a folder...).
// A file with more than one name (hard links) is rewritten in place, so that
// every name keeps showing it: its old bytes first go to the backup, synced,
// which is removed only once the rewrite is complete and synced, so that a
// crash leaves the file whole or the backup. Temporary files that a killed
// save left beside the target are removed.
SaveResult WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size,
                              const SaveOptions& options = {});

// The refusals WriteFileReplacing would make of path now, found without
// writing anything: a target that is no regular file or may not be written,
// the backup an interrupted save left beside it, or anything else in the way
// of that backup ("NAME.velk-backup is a folder in the way of the save's
// backup"). For a command that saves at its end, to refuse before its work.
SaveResult CheckSaveTarget(const std::string& path);

// Whether WriteFileReplacing could write size bytes to path now, found by
// the same refusals, the free room of the target's disk, and a temporary
// file made and removed beside it; nothing else changes.
SaveResult CanWriteFileReplacing(const std::string& path, uint64_t size = 0);

// Where the rewrite in place of path keeps the old bytes until it is done.
std::string BackupPathOf(const std::string& path);

namespace test_hooks {
// Called at the steps of a save ("temporary-written": a temporary file is
// complete, before its rename; "backup-written", "rewrite-written",
// "rewrite-synced" in a rewrite in place); a test may end the process there.
using SaveStepHook = void (*)(const char* step);
void SetSaveStepHook(SaveStepHook hook);
}  // namespace test_hooks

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
