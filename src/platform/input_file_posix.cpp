// Input files on a POSIX system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"
#include "platform/input_file_system.h"

namespace velk {

using namespace input_detail;

// ELOOP gets its own wording so that it reads on after a file name, like the other refusals.
std::string SystemErrorText(unsigned long code) {
    if (code == ELOOP)
        return "is a loop of symbolic links";
    return std::strerror(static_cast<int>(code));
}

namespace {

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
    // A negative st_size would turn into a huge number in the unsigned field, so it becomes 0.
    info.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    info.links = static_cast<uint64_t>(st.st_nlink);
#if defined(__APPLE__)
    info.modifiedNs =
        static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. The cast
    // widens before the multiplication, which would overflow a 32-bit time.
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return info;
}

}  // namespace

FileInfo InfoOf(const std::string& utf8Path, std::string* error) {
    struct stat st {};
    if (stat(PathFromUtf8(utf8Path).c_str(), &st) != 0) {
        // ENOENT and ENOTDIR mean that nothing has this name, which is an answer and not a
        // failure: error stays untouched and the type is Missing. Other failures return Missing as
        // well, so only a caller that passes error can tell them apart.
        if (errno != ENOENT && errno != ENOTDIR && error)
            *error = SystemErrorText(static_cast<unsigned long>(errno));
        return {};
    }
    return InfoFromStat(st);
}

InputRead ReadInputFile(const std::string& utf8Path, size_t maxBytes, Oversize oversize,
                        Links links) {
    if (utf8Path.empty())
        return Failed("no file name");
    struct stat named {};
    // lstat looks at the link itself where stat would follow it. If it fails, the InfoOf call
    // below looks at the name again and gives the reason. O_NOFOLLOW in the open repeats the
    // refusal for a link put there after this check; both concern only the last part of the path.
    if (links == Links::Refuse && lstat(PathFromUtf8(utf8Path).c_str(), &named) == 0 &&
        S_ISLNK(named.st_mode))
        return Failed("is a symbolic link", InputRead::Problem::NotAFile);
    // Looked at before it is opened: opening a device or a FIFO can wait or
    // do something of its own.
    std::string error;
    const FileInfo seen = InfoOf(utf8Path, &error);
    if (!error.empty())
        return Failed(error);
    if (seen.type == FileInfo::Type::Missing)
        return Failed(SystemErrorText(ENOENT));
    if (seen.type != FileInfo::Type::Regular)
        return Failed(KindProblem(seen.type), InputRead::Problem::NotAFile);

    // Without waiting, and checked again once open: the name may have been
    // given to something else in between.
    const int fd =
        open(PathFromUtf8(utf8Path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                                 (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0)
        return Failed(SystemErrorText(static_cast<unsigned long>(errno)));
    struct stat st {};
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
    // A size already known to be too large is refused before any byte is read.
    if (oversize == Oversize::Refuse && info.size > maxBytes) {
        close(fd);
        return Failed(TooLargeText(info.size, maxBytes), InputRead::Problem::TooLarge);
    }
    // One byte past the maximum shows a file that grew beyond it.
    const size_t limit = oversize == Oversize::Refuse ? maxBytes + 1 : maxBytes;
    std::vector<uint8_t> bytes;
    // The reader's contract with ReadChunks: a positive count is data, 0 is the end of the file,
    // and a negative value is the errno negated, which ReadChunks turns into the error text. A
    // read interrupted by a signal is simply tried again.
    const bool read = ReadChunks(
        [fd](uint8_t* to, size_t want) -> long {
            for (;;) {
                const ssize_t n = ::read(fd, to, want);
                if (n >= 0)
                    return static_cast<long>(n);
                if (errno != EINTR)
                    return -static_cast<long>(errno);
            }
        },
        limit, info.size, bytes, error);
    close(fd);
    if (!read)
        return Failed(error);
    // Reached when the file yields more than fstat reported: with a maximum of 100 the limit is
    // 101, and a 101st byte leads here. The size in the message is then what was read, not the
    // full length.
    if (oversize == Oversize::Refuse && bytes.size() > maxBytes)
        return Failed(TooLargeText(bytes.size(), maxBytes), InputRead::Problem::TooLarge);

    InputRead r;
    // The values follow the order in which FileStamp declares its fields. Size and time come from
    // the open descriptor, so they belong to the file that was read even if the name has moved on.
    // The hash must be taken before bytes is moved away below.
    r.stamp = {utf8Path,     true,
               info.device,  info.inode,
               info.size,    info.modifiedNs,
               bytes.size(), HashBytes(bytes.data(), bytes.size())};
    r.bytes = std::move(bytes);
    return r;
}

namespace input_detail {
// Gives the shared InputFileProblem the same words for a missing name that ReadInputFile uses
// here.
std::string NoSuchFileText() {
    return SystemErrorText(ENOENT);
}
}  // namespace input_detail

}  // namespace velk
