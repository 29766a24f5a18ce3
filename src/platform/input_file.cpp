/*
 * Turns a name into bytes in two looks: InfoOf classifies what the name stands for, then
 * ReadInputFile opens it and classifies the open file again before ReadChunks takes the data.
 * POSIX and Windows have their own SystemErrorText, InfoOf and ReadInputFile, which fill the same
 * FileInfo and InputRead, so the checks further down are shared. A successful read leaves a
 * FileStamp with identity, size, time and hash, which UnchangedSince later compares with the disk.
 * Reasons for a failure carry no file name; ReadInputLines and OutputIsInput put it in front.
 */
#include "platform/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>


#ifdef _WIN32
#include <windows.h>

#include "platform/win32_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velk {

namespace {

// Upper bound of one read call, which also keeps the count well inside the long that the read
// callbacks return.
constexpr size_t kReadChunk = 64 * 1024;

// FNV-1a: enough to tell a changed file from the one read, cheaply.
uint64_t HashBytes(const uint8_t* data, size_t size) {
    // The 64-bit FNV offset basis; the factor below is the matching prime. The product wraps
    // modulo 2^64, which unsigned arithmetic defines. Empty input hashes to the basis itself.
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = 1024 * 1024;
    // Whole multiples only, so that rounding cannot misstate a limit: 16777216 gives "16 MiB",
    // 16777217 gives "16777217 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// The file's size stays in exact bytes, so that one just over the limit does not read as equal to
// it: "is 16777217 bytes; at most 16 MiB is read".
std::string TooLargeText(uint64_t size, size_t maxBytes) {
    return "is " + std::to_string(size) + " bytes; at most " + SizeText(maxBytes) + " is read";
}

// Leaves bytes unset, which is what makes the result test false, and the stamp at its default.
InputRead Failed(std::string why, InputRead::Problem problem = InputRead::Problem::Unreadable) {
    InputRead r;
    r.problem = problem;
    r.error = std::move(why);
    return r;
}

// An open regular file, read in chunks as it gives them, so that a small file
// costs its size and not the maximum.
template <typename ReadSome>
bool ReadChunks(ReadSome&& readSome, size_t limit, uint64_t expected, std::vector<uint8_t>& bytes,
                std::string& error) {
    // Only a hint, since the loop goes by what the reads return. The minimum is taken in 64 bits
    // before narrowing, and the limit keeps a huge file from reserving more than will be kept.
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(expected, limit)));
    while (bytes.size() < limit) {
        // Grows the vector, reads into the new tail, then shrinks to what arrived, so a short read
        // just makes the next turn start earlier. With a limit of 100000, full reads ask for 65536
        // and then 34464 bytes.
        const size_t at = bytes.size();
        const size_t want = std::min(kReadChunk, limit - at);
        bytes.resize(at + want);
        // readSome returns the count read, 0 at the end of the file, or the system's error code
        // negated.
        long got = readSome(bytes.data() + at, want);
        if (got < 0) {
            bytes.resize(at);
            error = SystemErrorText(static_cast<unsigned long>(-got));
            return false;
        }
        bytes.resize(at + static_cast<size_t>(got));
        // The end of the file and a reached limit both return true; the caller tells them apart by
        // the number of bytes.
        if (got == 0)
            break;
    }
    return true;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    // The char8_t string selects the constructor that takes UTF-8; plain char would be read in the
    // narrow encoding of the system, which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The callers here test for Missing first, since its empty text would leave a refusal without a
// reason.
std::string KindProblem(FileInfo::Type type) {
    switch (type) {
        case FileInfo::Type::Directory:
            return "is a directory";
        case FileInfo::Type::Fifo:
            return "is a FIFO";
        case FileInfo::Type::Device:
            return "is a device";
        case FileInfo::Type::Socket:
            return "is a socket";
        case FileInfo::Type::Other:
            return "is not a regular file";
        case FileInfo::Type::Regular:
        case FileInfo::Type::Missing:
            break;
    }
    return {};
}

#ifndef _WIN32

std::string SystemErrorText(unsigned long code) {
    // Worded to follow a file name, like the KindProblem texts.
    if (code == ELOOP)
        return "is a loop of symbolic links";
    return std::strerror(static_cast<int>(code));
}

namespace {

// Serves both the look by name and the one at the open descriptor, so that the two classify alike.
FileInfo InfoFromStat(const struct stat& st) {
    FileInfo info;
    if (S_ISREG(st.st_mode))
        info.type = FileInfo::Type::Regular;
    else if (S_ISDIR(st.st_mode))
        info.type = FileInfo::Type::Directory;
    else if (S_ISFIFO(st.st_mode))
        info.type = FileInfo::Type::Fifo;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        info.type = FileInfo::Type::Device;
    else if (S_ISSOCK(st.st_mode))
        info.type = FileInfo::Type::Socket;
    else
        info.type = FileInfo::Type::Other;
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    // st_size is signed; a negative value cast directly would become an enormous size.
    info.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    info.links = static_cast<uint64_t>(st.st_nlink);
#if defined(__APPLE__)
    // The time field has another name on this platform. Seconds are widened before the
    // multiplication: 2 s and 5 ns give 2000000005.
    info.modifiedNs = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 +
                      st.st_mtimespec.tv_nsec;
#else
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return info;
}

}  // namespace

FileInfo InfoOf(const std::string& utf8Path, std::string* error) {
    struct stat st {};
    // stat follows links, so a link reports its target, and a link to nothing counts as missing.
    if (stat(PathFromUtf8(utf8Path).c_str(), &st) != 0) {
        // A name that is absent, or that runs through something that is no directory, is plainly
        // Missing and sets no error. On success error is left untouched, so callers pass in an
        // empty string.
        if (errno != ENOENT && errno != ENOTDIR && error)
            *error = SystemErrorText(static_cast<unsigned long>(errno));
        return {};
    }
    return InfoFromStat(st);
}

InputRead ReadInputFile(const std::string& utf8Path, size_t maxBytes, Oversize oversize) {
    if (utf8Path.empty())
        return Failed("no file name");
    // Looked at before it is opened: opening a device or a FIFO can wait or
    // do something of its own.
    std::string error;
    const FileInfo seen = InfoOf(utf8Path, &error);
    // Tested before the type: a name that could not be looked at also comes back as Missing and
    // would be reported as no such file.
    if (!error.empty())
        return Failed(error);
    if (seen.type == FileInfo::Type::Missing)
        return Failed(SystemErrorText(ENOENT));
    if (seen.type != FileInfo::Type::Regular)
        return Failed(KindProblem(seen.type), InputRead::Problem::NotAFile);

    // Without waiting, and checked again once open: the name may have been
    // given to something else in between.
    const int fd = open(PathFromUtf8(utf8Path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failed(SystemErrorText(static_cast<unsigned long>(errno)));
    struct stat st {};
    // fstat describes the file that is open, whatever the name points to by now; the stamp is
    // built from this result too.
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        close(fd);
        return Failed(SystemErrorText(static_cast<unsigned long>(err)));
    }
    const FileInfo info = InfoFromStat(st);
    if (info.type != FileInfo::Type::Regular) {
        close(fd);
        return Failed(KindProblem(info.type), InputRead::Problem::NotAFile);
    }
    // Only Refuse stops here; with Cut a longer file goes on and is read up to maxBytes.
    if (oversize == Oversize::Refuse && info.size > maxBytes) {
        close(fd);
        return Failed(TooLargeText(info.size, maxBytes), InputRead::Problem::TooLarge);
    }
    // One byte past the maximum shows a file that grew beyond it.
    const size_t limit = oversize == Oversize::Refuse ? maxBytes + 1 : maxBytes;
    std::vector<uint8_t> bytes;
    const bool read = ReadChunks(
        [fd](uint8_t* to, size_t want) -> long {
            for (;;) {
                const ssize_t n = ::read(fd, to, want);
                if (n >= 0)
                    return static_cast<long>(n);
                // A signal that interrupts the read is no failure, so the same read is tried
                // again. Other errors go back negated, as ReadChunks expects.
                if (errno != EINTR)
                    return -static_cast<long>(errno);
            }
        },
        limit, info.size, bytes, error);
    // Closed before the outcome is examined, so that both the failing and the successful path
    // release the descriptor.
    close(fd);
    if (!read)
        return Failed(error);
    // The size checked above dates from before the read. With maxBytes 100 the limit is 101, so a
    // file that has meanwhile grown to 500 bytes stops at 101 and is refused.
    if (oversize == Oversize::Refuse && bytes.size() > maxBytes)
        return Failed(TooLargeText(bytes.size(), maxBytes), InputRead::Problem::TooLarge);

    InputRead r;
    // The values follow the member order of FileStamp. size is the whole file's, while hashedBytes
    // is what was read: a 1000-byte file cut at 100 stamps 1000 and 100. Identity and time were
    // taken before the read.
    r.stamp = {utf8Path, true, info.device, info.inode, info.size, info.modifiedNs, bytes.size(),
               HashBytes(bytes.data(), bytes.size())};
    // Moved only after the stamp has hashed the bytes, since the move empties the vector.
    r.bytes = std::move(bytes);
    return r;
}

#else  // _WIN32

// The system's text, as it flows on in our messages: without the full stop.
// The failures a user meets with files read as on Linux, so a message and a
// script's match on it are the same on both.
std::string SystemErrorText(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "File exists";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_FILENAME_EXCED_RANGE:
            return "File name too long";
        case ERROR_DIRECTORY:
            return "Not a directory";
        default:
            break;
    }
    // The qualified name is needed: unqualified, this function would call itself.
    std::string text = platform::SystemErrorText(static_cast<uint32_t>(code));
    // Strips any run of full stops and spaces at the end; a text made of nothing else ends up
    // empty.
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

namespace {

int64_t FileTimeNs(const FILETIME& t) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks) * 100;
}

FileInfo InfoOfHandle(HANDLE h) {
    FileInfo info;
    // Asked first, because the file information below is meant for disk files; pipes and character
    // devices are settled by the handle's type alone.
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            info.type = FileInfo::Type::Fifo;
            return info;
        case FILE_TYPE_CHAR:
            info.type = FileInfo::Type::Device;
            return info;
        default:
            info.type = FileInfo::Type::Other;
            return info;
    }
    BY_HANDLE_FILE_INFORMATION bh{};
    // A handle that gives no information becomes Other, so that it is refused instead of passing
    // for a regular file.
    if (!GetFileInformationByHandle(h, &bh)) {
        info.type = FileInfo::Type::Other;
        return info;
    }
    info.type = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileInfo::Type::Directory
                                                                 : FileInfo::Type::Regular;
    // Volume serial number and file index together play the part of st_dev and st_ino, which lets
    // SameFile and UnchangedSince compare them without knowing the system.
    info.device = bh.dwVolumeSerialNumber;
    info.inode = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
    info.size = (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
    info.links = bh.nNumberOfLinks;
    info.modifiedNs = FileTimeNs(bh.ftLastWriteTime);
    return info;
}

}  // namespace

FileInfo InfoOf(const std::string& utf8Path, std::string* error) {
    const std::wstring name = PathFromUtf8(utf8Path).wstring();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        // As on POSIX, an absent name is Missing without an error; other failures, such as a
        // denied access, say why.
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && error)
            *error = SystemErrorText(err);
        return {};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        FileInfo info;
        info.type = FileInfo::Type::Directory;
        return info;
    }
    // Attributes only: no data access, so nothing is read from a device.
    HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The name existed a moment ago, so every failure is now given as an error, even when the file
    // has just vanished.
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = SystemErrorText(GetLastError());
        return {};
    }
    const FileInfo info = InfoOfHandle(h);
    CloseHandle(h);
    return info;
}

// Takes the same steps in the same order as the POSIX reader, so that results and messages agree.
InputRead ReadInputFile(const std::string& utf8Path, size_t maxBytes, Oversize oversize) {
    if (utf8Path.empty())
        return Failed("no file name");
    std::string error;
    const FileInfo seen = InfoOf(utf8Path, &error);
    if (!error.empty())
        return Failed(error);
    if (seen.type == FileInfo::Type::Missing)
        return Failed(SystemErrorText(ERROR_FILE_NOT_FOUND));
    if (seen.type != FileInfo::Type::Regular)
        return Failed(KindProblem(seen.type), InputRead::Problem::NotAFile);

    // Sharing all three modes keeps this open from failing merely because another program has the
    // file open for writing, and leaves others free to rename or delete it meanwhile.
    HANDLE h = CreateFileW(PathFromUtf8(utf8Path).wstring().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failed(SystemErrorText(GetLastError()));
    // Classified again from the handle, since the name may have changed its meaning after the
    // first look.
    const FileInfo info = InfoOfHandle(h);
    if (info.type != FileInfo::Type::Regular) {
        CloseHandle(h);
        return Failed(KindProblem(info.type), InputRead::Problem::NotAFile);
    }
    if (oversize == Oversize::Refuse && info.size > maxBytes) {
        CloseHandle(h);
        return Failed(TooLargeText(info.size, maxBytes), InputRead::Problem::TooLarge);
    }
    // One byte more than allowed, so that growth during the read shows up in the check after it.
    const size_t limit = oversize == Oversize::Refuse ? maxBytes + 1 : maxBytes;
    std::vector<uint8_t> bytes;
    const bool read = ReadChunks(
        [h](uint8_t* to, size_t want) -> long {
            DWORD got = 0;
            // want is at most kReadChunk, so it fits a DWORD. At the end of a file ReadFile
            // succeeds with a count of 0, which ends ReadChunks.
            if (!ReadFile(h, to, static_cast<DWORD>(want), &got, nullptr))
                return -static_cast<long>(GetLastError());
            return static_cast<long>(got);
        },
        limit, info.size, bytes, error);
    CloseHandle(h);
    if (!read)
        return Failed(error);
    if (oversize == Oversize::Refuse && bytes.size() > maxBytes)
        return Failed(TooLargeText(bytes.size(), maxBytes), InputRead::Problem::TooLarge);

    InputRead r;
    r.stamp = {utf8Path, true, info.device, info.inode, info.size, info.modifiedNs, bytes.size(),
               HashBytes(bytes.data(), bytes.size())};
    r.bytes = std::move(bytes);
    return r;
}

#endif  // _WIN32

// Gives the same texts as ReadInputFile with Refuse. An empty answer is no promise that a read
// will succeed: the right to open the file is not tried, and the file can change afterwards.
std::string InputFileProblem(const std::string& utf8Path, size_t maxBytes) {
    if (utf8Path.empty())
        return "no file name";
    std::string error;
    const FileInfo info = InfoOf(utf8Path, &error);
    if (!error.empty())
        return error;
    if (info.type == FileInfo::Type::Missing)
#ifdef _WIN32
        return SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
        return SystemErrorText(ENOENT);
#endif
    if (info.type != FileInfo::Type::Regular)
        return KindProblem(info.type);
    // A file of exactly maxBytes passes, as it does in ReadInputFile.
    if (info.size > maxBytes)
        return TooLargeText(info.size, maxBytes);
    return {};
}

// exists keeps its default of false, which UnchangedSince takes as "must still be missing".
FileStamp MissingFileStamp(const std::string& utf8Path) {
    FileStamp stamp;
    stamp.path = utf8Path;
    return stamp;
}

bool UnchangedSince(const FileStamp& stamp) {
    std::string error;
    const FileInfo now = InfoOf(stamp.path, &error);
    // A file that can no longer be looked at counts as changed, so a doubt never passes for
    // "unchanged".
    if (!error.empty())
        return false;
    if (!stamp.exists)
        return now.type == FileInfo::Type::Missing;
    // The cheap comparisons come first and spare the read. A file replaced by another one has a
    // new identity and counts as changed even when its contents are equal.
    if (now.type != FileInfo::Type::Regular || now.device != stamp.device ||
        now.inode != stamp.inode || now.size != stamp.size || now.modifiedNs != stamp.modifiedNs)
        return false;
    // Same size and time: a change within the clock's step shows in the bytes.
    const InputRead again =
        ReadInputFile(stamp.path, static_cast<size_t>(stamp.hashedBytes), Oversize::Cut);
    // Cutting at hashedBytes hashes the same leading range as before. With size 1000 and
    // hashedBytes 100, the remaining 900 bytes rest on size and time alone. A failed or shorter
    // read counts as changed.
    return again && again.bytes->size() == stamp.hashedBytes &&
           HashBytes(again.bytes->data(), again.bytes->size()) == stamp.hash;
}

InputLines ReadInputLines(const std::string& utf8Path, size_t maxFileBytes, size_t maxLineBytes) {
    InputLines out;
    const InputRead r = ReadInputFile(utf8Path, maxFileBytes, Oversize::Refuse);
    if (!r) {
        out.error = utf8Path + ": " + r.error;
        return out;
    }
    // Refers into r, which therefore has to outlive the loop; each line is copied out of it.
    const std::vector<uint8_t>& b = *r.bytes;
    size_t start = 0;
    // "ab\r\n\ncd" gives "ab", "" and "cd". A newline at the very end adds no empty line, and an
    // empty file gives no lines and no error.
    for (size_t number = 1; start < b.size(); ++number) {
        const auto nl = std::find(b.begin() + static_cast<std::ptrdiff_t>(start), b.end(), '\n');
        const size_t end = static_cast<size_t>(nl - b.begin());
        size_t length = end - start;
        // Removes a single CR, before the length is checked, so line endings do not count towards
        // the limit. The test for a length above 0 keeps an empty line from looking at the byte
        // before it.
        if (length > 0 && b[start + length - 1] == '\r')
            --length;
        if (length > maxLineBytes) {
            out.error = utf8Path + ":" + std::to_string(number) + ": the line is longer than " +
                        SizeText(maxLineBytes) + " (" + std::to_string(length) + " bytes)";
            // Drops the lines gathered so far, so that a caller cannot take part of a file for the
            // whole.
            out.lines.clear();
            return out;
        }
        out.lines.emplace_back(reinterpret_cast<const char*>(b.data()) + start, length);
        // Steps over the newline. After a last line without one, start is one past the size, which
        // ends the loop.
        start = end + 1;
    }
    return out;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    // No error is asked for: a name that cannot be looked at is Missing and so matches nothing.
    // Two missing names do not match either, which is why OutputIsInput compares the spelling
    // first.
    const FileInfo ia = InfoOf(a), ib = InfoOf(b);
    return ia.type != FileInfo::Type::Missing && ib.type != FileInfo::Type::Missing &&
           ia.device == ib.device && ia.inode == ib.inode;
}

std::optional<std::string> OutputIsInput(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs) {
    for (size_t o = 0; o < outputs.size(); ++o) {
        const std::string& out = outputs[o];
        // An empty name stands for no output and cannot clash.
        if (out.empty())
            continue;
        // For input "a.bin" and output "./a.bin" the text is "./a.bin: is the input a.bin as well;
        // nothing was written"; with equal spelling the second name is left out.
        for (const std::string& in : inputs) {
            // The same name is the same file, also before it exists.
            if (!in.empty() && (in == out || SameFile(in, out)))
                return out + ": is the input " + (in == out ? "" : in + " ") +
                       "as well; nothing was written";
        }
        // Looking only at earlier outputs meets each pair once and never compares an output with
        // itself.
        for (size_t earlier = 0; earlier < o; ++earlier) {
            const std::string& other = outputs[earlier];
            if (!other.empty() && (other == out || SameFile(other, out)))
                return out + ": is named for two outputs" +
                       (other == out ? std::string() : " (also as " + other + ")") +
                       "; nothing was written";
        }
    }
    return std::nullopt;
}

}  // namespace velk
