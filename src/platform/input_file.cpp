/*
 * The platform-neutral half of input reading: it builds on InfoOf and ReadInputFile, which each
 * system implements for itself. Some functions only look at a name, others read through
 * ReadInputFile and reshape its result into bytes or lines. A FileStamp taken at a read can later
 * be handed to UnchangedSince, which looks at the file again.
 */
#include "platform/input_file.h"

#include <algorithm>
#include <system_error>

#include "platform/input_file_system.h"

namespace velk {

using namespace input_detail;

// The char8_t string makes the path constructor take the bytes as UTF-8; a plain std::string would
// be read in the system's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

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

bool PathExists(const std::string& utf8) {
    std::error_code ec;
    // The overload with an error code returns false on failure, where the one without would throw.
    return std::filesystem::exists(PathFromUtf8(utf8), ec);
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes,
                                                  std::string* reason) {
    // With Cut a file longer than maxBytes still succeeds and yields its first maxBytes bytes.
    InputRead r = ReadInputFile(path, maxBytes, Oversize::Cut);
    if (!r && reason)
        *reason = r.error;
    return std::move(r.bytes);
}

std::optional<std::vector<uint8_t>> ReadOwnFileBytes(const std::string& path, size_t maxBytes) {
    return std::move(ReadInputFile(path, maxBytes, Oversize::Cut, Links::Refuse).bytes);
}

std::string InputFileProblem(const std::string& utf8Path, size_t maxBytes) {
    if (utf8Path.empty())
        return "no file name";
    std::string error;
    const FileInfo info = InfoOf(utf8Path, &error);
    // Tested before the type, because a name that could not be looked at also comes back as
    // Missing.
    if (!error.empty())
        return error;
    if (info.type == FileInfo::Type::Missing)
        return input_detail::NoSuchFileText();
    if (info.type != FileInfo::Type::Regular)
        return KindProblem(info.type);
    // A file of exactly maxBytes is accepted.
    if (info.size > maxBytes)
        return TooLargeText(info.size, maxBytes);
    return {};
}

FileStamp MissingFileStamp(const std::string& utf8Path) {
    // exists keeps its default of false, which makes UnchangedSince expect the name to be missing
    // still.
    FileStamp stamp;
    stamp.path = utf8Path;
    return stamp;
}

bool UnchangedSince(const FileStamp& stamp) {
    std::string error;
    const FileInfo now = InfoOf(stamp.path, &error);
    if (!error.empty())
        return false;
    if (!stamp.exists)
        return now.type == FileInfo::Type::Missing;
    // The cheap comparisons come first, so the file is read again only when all of them agree.
    if (now.type != FileInfo::Type::Regular || now.device != stamp.device ||
        now.inode != stamp.inode || now.size != stamp.size || now.modifiedNs != stamp.modifiedNs)
        return false;
    // Same size and time: a change within the clock's step shows in the bytes.
    const InputRead again =
        ReadInputFile(stamp.path, static_cast<size_t>(stamp.hashedBytes), Oversize::Cut);
    // hashedBytes can be less than the size: a 20-byte file read with a maximum of 8 is stamped
    // with size 20 and 8 hashed bytes, and the same 8 are read and hashed here. The length is
    // compared too, in case the file has become shorter since the look above.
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
    const std::vector<uint8_t>& b = *r.bytes;
    size_t start = 0;
    // A final line feed opens no extra line: "a\nb\n" and "a\nb" both give two lines, and an empty
    // file gives none.
    for (size_t number = 1; start < b.size(); ++number) {
        const auto nl = std::find(b.begin() + static_cast<std::ptrdiff_t>(start), b.end(), '\n');
        const size_t end = static_cast<size_t>(nl - b.begin());
        size_t length = end - start;
        // One carriage return is dropped before the length is checked, so it does not count
        // towards maxLineBytes.
        if (length > 0 && b[start + length - 1] == '\r')
            --length;
        if (length > maxLineBytes) {
            out.error = utf8Path + ":" + std::to_string(number) + ": the line is longer than " +
                        SizeText(maxLineBytes) + " (" + std::to_string(length) + " bytes)";
            // Lines gathered so far are dropped, so a refused file never hands over a part of
            // itself.
            out.lines.clear();
            return out;
        }
        out.lines.emplace_back(reinterpret_cast<const char*>(b.data()) + start, length);
        start = end + 1;
    }
    return out;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    const FileInfo ia = InfoOf(a), ib = InfoOf(b);
    // Two missing names both carry device 0 and inode 0 and would pass for one file without the
    // type tests.
    return ia.type != FileInfo::Type::Missing && ib.type != FileInfo::Type::Missing &&
           ia.device == ib.device && ia.inode == ib.inode;
}

std::optional<std::string> OutputIsInput(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs) {
    for (size_t o = 0; o < outputs.size(); ++o) {
        const std::string& out = outputs[o];
        if (out.empty())
            continue;
        for (const std::string& in : inputs) {
            // The same name is the same file, also before it exists.
            if (!in.empty() && (in == out || SameFile(in, out)))
                return out + ": is the input " + (in == out ? "" : in + " ") +
                       "as well; nothing was written";
        }
        // Looking only at earlier outputs compares each pair once and never an output with itself.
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
