// Input files on Windows.

#include <windows.h>

#include "platform/input_file.h"
#include "platform/input_file_system.h"
#include "platform/win32_text.h"

namespace velk {

using namespace input_detail;

// The system's text, as it flows on in our messages: without the full stop.
// The failures a user meets with files read as on Linux, so a message and a
// script's match on it are the same on both.
std::string SystemErrorText(unsigned long code) {
    // Several codes share one text because they mean the same to a user: a missing drive or
    // network path reads like a missing file.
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
    // The qualifier is needed: without it the call would find this function again and recurse
    // without end.
    std::string text = platform::SystemErrorText(static_cast<uint32_t>(code));
    // Strips from the end for as long as a full stop or space is there, so "Not ready. " becomes
    // "Not ready".
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

namespace {

int64_t FileTimeNs(const FILETIME& t) {
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks) * 100;
}

FileInfo InfoOfHandle(HANDLE h) {
    FileInfo info;
    // Pipes and character devices are settled by the handle's kind alone; only disk handles go on
    // to the query for size, time and identity.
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
    // A disk handle that will not give its details counts as Other, which makes ReadInputFile
    // refuse it as not a regular file.
    if (!GetFileInformationByHandle(h, &bh)) {
        info.type = FileInfo::Type::Other;
        return info;
    }
    info.type = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileInfo::Type::Directory
                                                                 : FileInfo::Type::Regular;
    info.device = bh.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined. Together with the volume's serial number it
    // identifies the file, as device and inode do on POSIX.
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
        // Fetched at once, because a later system call may replace the last error. The two
        // not-found codes leave error empty, so such a name is plainly Missing; anything else is
        // reported.
        const DWORD err = GetLastError();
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
    // The name had attributes a moment ago, so every failure to open it is reported here, even one
    // saying that it is gone.
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = SystemErrorText(GetLastError());
        return {};
    }
    const FileInfo info = InfoOfHandle(h);
    CloseHandle(h);
    return info;
}

InputRead ReadInputFile(const std::string& utf8Path, size_t maxBytes, Oversize oversize,
                        Links links) {
    if (utf8Path.empty())
        return Failed("no file name");
    if (links == Links::Refuse) {
        const DWORD attributes = GetFileAttributesW(PathFromUtf8(utf8Path).wstring().c_str());
        // The attributes are those of the link itself, not of its target. Other reparse points,
        // such as junctions, carry the same flag and are refused in the same words. A failed query
        // passes on to InfoOf, which finds the reason.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return Failed("is a symbolic link", InputRead::Problem::NotAFile);
    }
    std::string error;
    const FileInfo seen = InfoOf(utf8Path, &error);
    // The error goes first: a name that could not be looked at is also typed Missing and would
    // otherwise be reported as not found.
    if (!error.empty())
        return Failed(error);
    if (seen.type == FileInfo::Type::Missing)
        return Failed(SystemErrorText(ERROR_FILE_NOT_FOUND));
    if (seen.type != FileInfo::Type::Regular)
        return Failed(KindProblem(seen.type), InputRead::Problem::NotAFile);

    // Sharing read, write and delete lets other programs go on using the file during the read.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of following it, which covers one
    // that appeared after the check above.
    HANDLE h = CreateFileW(
        PathFromUtf8(utf8Path).wstring().c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failed(SystemErrorText(GetLastError()));
    const FileInfo info = InfoOfHandle(h);
    // The type is taken again from the open handle, because the name may have come to stand for
    // something else since InfoOf looked.
    if (info.type != FileInfo::Type::Regular) {
        CloseHandle(h);
        return Failed(KindProblem(info.type), InputRead::Problem::NotAFile);
    }
    if (oversize == Oversize::Refuse && info.size > maxBytes) {
        CloseHandle(h);
        return Failed(TooLargeText(info.size, maxBytes), InputRead::Problem::TooLarge);
    }
    // For Refuse one byte more than allowed is asked for: with a maximum of 100, reading 101 bytes
    // proves that the file grew after its size was taken. Cut stops at the maximum itself.
    const size_t limit = oversize == Oversize::Refuse ? maxBytes + 1 : maxBytes;
    std::vector<uint8_t> bytes;
    const bool read = ReadChunks(
        [h](uint8_t* to, size_t want) -> long {
            DWORD got = 0;
            // Failure is returned as the negated error code, so ERROR_ACCESS_DENIED, which is 5,
            // goes back as -5 and ReadChunks words it as "Permission denied". Success with got at
            // 0 is the end of the file. ReadChunks asks for at most 64 KiB at a time, so the casts
            // to DWORD and long lose nothing.
            if (!ReadFile(h, to, static_cast<DWORD>(want), &got, nullptr))
                return -static_cast<long>(GetLastError());
            return static_cast<long>(got);
        },
        limit, info.size, bytes, error);
    // Closed before the result is examined, so all the returns below leave no handle open; the
    // error text has been made by then and cannot be disturbed.
    CloseHandle(h);
    if (!read)
        return Failed(error);
    if (oversize == Oversize::Refuse && bytes.size() > maxBytes)
        return Failed(TooLargeText(bytes.size(), maxBytes), InputRead::Problem::TooLarge);

    InputRead r;
    // The order is that of FileStamp's fields. For a cut file bytes.size() is smaller than
    // info.size, and the stamp keeps both so that UnchangedSince hashes the same leading part. The
    // hash has to be computed before bytes is moved out.
    r.stamp = {utf8Path,     true,
               info.device,  info.inode,
               info.size,    info.modifiedNs,
               bytes.size(), HashBytes(bytes.data(), bytes.size())};
    r.bytes = std::move(bytes);
    return r;
}

namespace input_detail {
// Goes through the table above, so a missing file reads the same whether InputFileProblem or
// ReadInputFile reports it.
std::string NoSuchFileText() {
    return SystemErrorText(ERROR_FILE_NOT_FOUND);
}
}  // namespace input_detail

}  // namespace velk
