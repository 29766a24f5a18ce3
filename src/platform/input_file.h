#pragma once

// Every file a user names as input is opened here, so that nothing a name can
// stand for blocks a reader or floods its memory: it is looked at first and
// opened without waiting (a FIFO without a writer, a terminal), then refused
// unless it is a regular file, saying what it is ("is a FIFO", "is a
// directory", "is a device"); its size is checked before a byte is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// A path from its UTF-8 name, on every system.
std::filesystem::path PathFromUtf8(const std::string& utf8);

// The largest input the readers take whole (frame-file JSON, library and OS
// files, simulator configuration and traffic): far above any real one.
inline constexpr size_t kMaxInputFileBytes = 16u * 1024 * 1024;
inline constexpr const char* kMaxInputFileText = "16 MiB";
// The longest line of a text input.
inline constexpr size_t kMaxInputLineBytes = 64u * 1024;

// The system's text for an error number (errno; GetLastError on Windows).
std::string SystemErrorText(unsigned long code);

// What a name stands for on disk now.
struct FileInfo {
    enum class Type { Missing, Regular, Directory, Fifo, Device, Socket, Other };
    Type type = Type::Missing;
    uint64_t device = 0, inode = 0;  // which file: equal pairs are one file
    uint64_t size = 0;
    uint64_t links = 0;
    int64_t modifiedNs = 0;
};

// Through links. error, when given, says why the name could not be looked at
// (a loop of links, no permission); the type is then Missing.
FileInfo InfoOf(const std::string& utf8Path, std::string* error = nullptr);

// "is a directory", "is a FIFO", "is a device", "is a socket" for what
// cannot be read as a file; empty for a regular file and a missing name.
std::string KindProblem(FileInfo::Type type);

// What a read saw of a file, so that a later save can tell whether another
// program changed it since.
struct FileStamp {
    std::string path;  // as it was named; empty: nothing was read
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    uint64_t hashedBytes = 0;  // the leading bytes the hash covers
    uint64_t hash = 0;
};

// The stamp of a name that was found missing: a file made there since counts
// as a change.
FileStamp MissingFileStamp(const std::string& utf8Path);

// Whether the file is still as stamped: the same file, size and time of
// change, and (when those agree) the same leading bytes.
bool UnchangedSince(const FileStamp& stamp);

// How a file longer than the maximum is taken.
enum class Oversize {
    Cut,     // its first maxBytes bytes (a frame file: its image)
    Refuse,  // not at all, with a message giving its size
};

struct InputRead {
    enum class Problem {
        None,
        Unreadable,  // missing, no permission, a failed read
        NotAFile,    // a directory, FIFO, device, socket
        TooLarge,    // larger than the reader takes
    };
    Problem problem = Problem::None;
    std::optional<std::vector<uint8_t>> bytes;
    // Why not, without the file's name: "is a FIFO", "No such file or
    // directory", "is 10737418240 bytes; at most 16 MiB is read".
    std::string error;
    FileStamp stamp;  // of what was read
    explicit operator bool() const { return bytes.has_value(); }
};

// What would refuse reading the file now, found without opening it: no such
// file, what it is when it is no regular file, its size above maxBytes;
// empty when none of these.
std::string InputFileProblem(const std::string& utf8Path, size_t maxBytes);

// Whether a symbolic link of the name is followed.
enum class Links {
    Follow,
    // Refused as "is a symbolic link": the program's own files (history,
    // frame.dwn), where a link planted in the folder must not lead elsewhere.
    Refuse,
};

// Reads a regular file, at most maxBytes of it.
InputRead ReadInputFile(const std::string& utf8Path, size_t maxBytes, Oversize oversize,
                        Links links = Links::Follow);

// The lines of a text input (LF or CR LF), each at most maxLineBytes, the
// file at most maxFileBytes. error names the file (and the line).
struct InputLines {
    std::vector<std::string> lines;
    std::string error;  // empty when read
    explicit operator bool() const { return error.empty(); }
};
InputLines ReadInputLines(const std::string& utf8Path, size_t maxFileBytes = kMaxInputFileBytes,
                          size_t maxLineBytes = kMaxInputLineBytes);

// Whether anything (file or folder) has that name; false on any error.
bool PathExists(const std::string& utf8);

// At most maxBytes bytes of a regular file (nothing a name stands for can
// block it); nullopt when it cannot be read, and then reason, when given,
// says why ("is a FIFO").
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes,
                                                  std::string* reason = nullptr);
// The same for a file of the program's own, never through a symbolic link.
std::optional<std::vector<uint8_t>> ReadOwnFileBytes(const std::string& path, size_t maxBytes);

// Whether both names stand for one existing file (device and inode, through
// links), whatever their spelling.
bool SameFile(const std::string& a, const std::string& b);

// A command's files: the refusal when an output is one of the inputs or the
// same file as another output, named by any name; nullopt when none is.
// Checked before anything is written.
std::optional<std::string> OutputIsInput(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs);

}  // namespace velk
