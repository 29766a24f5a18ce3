/*
 * Fills the images of a frame document with default values, moves them between memory and disk,
 * and keeps the document's name in a history file. Loading and defaulting a document write only
 * the reference image; Revert then copies it to the working image, which is the one a save writes.
 * Loading takes a known port factor off the channel word and saving puts the factor back, so it
 * travels beside the images and not in them. The stamp in documentRead ties a save to the last
 * read or write of the same path, so that a file changed in between is noticed.
 */
#include "document/frame_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "codec/utf8_text.h"
#include "document/download_image.h"
#include "document/frame_record.h"
#include "platform/input_file.h"
#include "platform/program_folder.h"
#include "platform/safe_save.h"
#include "res/string_table.h"

namespace velk {

namespace {

// The bytes that follow the rule byte in a new record's BCC settings. ClearFrame does not write
// them, so a cleared frame keeps its earlier ones.
constexpr uint8_t kDefaultBccTail[15] = {0x01, 0xFF, 0x01, 0x48, 0x5B, 0x01, 0x5D, 0x7E,
                                         0x54, 0x5B, 0x00, 0x5D, 0x00, 0x00, 0x00};

// Zeroes every segment and then stamps the cleared number into it, low byte first, the order in
// which Image::U16 reads a word.
void ResetSegments(uint8_t* record) {
    for (int k = 0; k < kSegmentCount; ++k) {
        uint8_t* seg = record + FrameRecord::SegmentOffset(k);
        std::memset(seg, 0, kSegmentSize);
        seg[rec::kSegNumber] = kClearedSegmentNumber & 0xFF;
        seg[rec::kSegNumber + 1] = kClearedSegmentNumber >> 8;
    }
}

// Goes through u8string so that the result is UTF-8 whatever encoding the platform's paths use.
std::string JoinUtf8(const std::filesystem::path& folder, std::string_view name) {
    std::u8string s = (folder / PathFromUtf8(std::string(name))).u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

// The caller keeps n within 0..63, as no check is made here. Frame 63 starts at 36 + 376 * 63 =
// 23724 and ends exactly at the image's 24100 bytes.
void SetNewFrameRecord(Image& image, int n) {
    uint8_t* r = image.data() + Image::FrameOffset(n);
    // Must come first, since it also wipes the fields set below.
    std::memset(r, 0, kFrameRecordSize);
    r[rec::kDirection] = 1;
    std::memset(r + rec::kHeader, EndMarker, kHeadTailSize);
    ResetSegments(r);
    std::memset(r + rec::kTail, EndMarker, kHeadTailSize);
    r[rec::kBcc] = static_cast<uint8_t>(BccRule::Default);
    std::memcpy(r + rec::kBcc + 1, kDefaultBccTail, sizeof kDefaultBccTail);
}

// Writes each header field and all 64 records, whatever the image held before.
void ResetToDefaults(Image& image) {
    image.SetU16(doc::kChannel, kChannel232);
    image.SetU8(doc::kStation, 0);
    image.SetU8(doc::kMonitorEntry, 1);
    image.SetU16(doc::kLineType, 1);
    image.SetU16(doc::kCommFormat, 0x0015);
    // Stores four bytes, the text and its terminator; the other 17 bytes of the field keep what
    // the image held.
    image.SetText(doc::kInitCommand, 21, "ATZ");
    image.SetU8(doc::kResponseWait, 5);
    image.SetU8(doc::kDelayTime, 0);
    image.SetU8(doc::kCharWait, 0);
    image.SetU16(doc::kImageLength, 0);
    image.SetU16(doc::kFrameCountField, 0);
    for (int n = 0; n < kFrameCount; ++n)
        SetNewFrameRecord(image, n);
}

// The working image is not touched, so a Revert has to follow before the defaults can be edited.
// With the stamp emptied, the next save to a named path makes no comparison with the disk.
void ResetToDefaults(DocumentState& doc) {
    ResetToDefaults(doc.document.reference);
    // No file stands behind the defaults.
    doc.documentRead = {};
}

// Resets less than SetNewFrameRecord does: bytes it does not name keep their values, so a cleared
// record can differ from a new one and count as a modification. An index outside 0..63 is ignored.
void ClearFrame(Image& image, int n) {
    if (n < 0 || n >= kFrameCount)
        return;
    uint8_t* r = image.data() + Image::FrameOffset(n);
    // The direction is a 16-bit word, low byte first; 1 is Send.
    r[rec::kDirection] = 1;
    r[rec::kDirection + 1] = 0;
    std::memset(r + rec::kLink, 0, 2);
    std::memset(r + rec::kName, 0, kNameFieldSize);
    r[rec::kHeader] = EndMarker;  // the other header bytes carry no meaning now
    std::memset(r + rec::kSegmentCountField, 0, 4);
    ResetSegments(r);
    std::memset(r + rec::kTail, EndMarker, kHeadTailSize);
    // Only the rule goes back to its default; the settings behind it stay.
    r[rec::kBcc] = static_cast<uint8_t>(BccRule::Default);
    std::memset(r + rec::kImmediateResponse, 0, kNameFieldSize);
}

void ClearFrame(DocumentState& doc, int n) {
    ClearFrame(doc.document.working, n);
}

// Looks at every segment of every frame, used or not. After it, each data field holds a
// terminator, so code that reads the field as text stops inside it.
void NormaliseSegments(Image& image) {
    for (int n = 0; n < kFrameCount; ++n) {
        for (int k = 0; k < kSegmentCount; ++k) {
            const int seg = Image::FrameOffset(n) + FrameRecord::SegmentOffset(k);
            uint8_t* data = image.data() + seg + rec::kSegData;
            const void* nul = std::memchr(data, 0, kSegmentDataSize);
            if (!nul) {
                // Without a terminator the last byte is given up for one, and the size becomes the
                // longest length the field can hold, whatever the segment's type.
                data[kSegmentDataSize - 1] = 0;
                image.SetU16(seg + rec::kSegSize, kSegmentDataSize - 1);
            } else if (image.U16(seg + rec::kSegType) ==
                       static_cast<uint16_t>(SegmentType::ConstAscii)) {
                // For an ASCII constant the size is the text's length, so "ABC" gives 3 even when
                // the file says otherwise. Terminated segments of other types keep their stored
                // size.
                image.SetU16(seg + rec::kSegSize,
                             static_cast<uint16_t>(static_cast<const uint8_t*>(nul) - data));
            }
        }
    }
}

void NormaliseSegments(DocumentState& doc) {
    NormaliseSegments(doc.document.working);
}

// The repair goes into the working image alone. If it changes anything, IsModified is true
// straight after the Revert, and a save would write the repaired bytes.
void Revert(DocumentState& doc) {
    doc.document.working = doc.document.reference;
    NormaliseSegments(doc);
}

void Commit(DocumentState& doc) {
    doc.document.reference = doc.document.working;
}

// Compares all bytes, including those behind a text's terminator, so two images that look the same
// in the editor can still differ.
bool IsModified(const DocumentState& doc) {
    return !(doc.document.reference == doc.document.working);
}

int PortFactor(int32_t portIndex) {
    switch (portIndex) {
        case 1:
            return 10;
        case 2:
            return 20;
        case 3:
            return 30;
        default:
            return 1;
    }
}

// Tries each channel bare and then times 10 to 70; the product is an int and cannot wrap at 16
// bits. A stored kChannel232 * 20 gives kChannel232 and port index 2, a bare channel gives index
// 0. A word that matches nothing comes back unchanged.
uint16_t DecodeChannelWord(uint16_t stored, int32_t& portIndex) {
    for (uint16_t channel :
         {static_cast<uint16_t>(kChannel232), static_cast<uint16_t>(kChannel422)}) {
        if (stored == channel) {
            portIndex = 0;
            return channel;
        }
        for (int index = 1; index <= 7; ++index) {
            if (stored == channel * 10 * index) {
                portIndex = index;
                return channel;
            }
        }
    }
    return stored;
}

uint16_t EncodeChannelWord(uint16_t channel, int32_t portIndex) {
    return static_cast<uint16_t>(channel * PortFactor(portIndex));
}

bool LoadFrameFileInto(const std::string& path, Image& image, int32_t& portIndex,
                       std::string& reason, FileStamp* stamp) {
    // A longer path cannot be opened, even when such a file exists.
    InputRead read;
    if (Utf8Length(path) <= kMaxFramePathChars)
        read = ReadInputFile(path, kImageSize, Oversize::Cut);
    else
        read.error =
            "the path is longer than " + std::to_string(kMaxFramePathChars) + " characters";
    // Nothing has been written to the image, portIndex or stamp at this point, so a failed load
    // leaves all three as they were.
    if (!read) {
        reason = read.error;
        return false;
    }
    // A short file replaces only the bytes it holds.
    std::memcpy(image.data(), read.bytes->data(), read.bytes->size());
    // Has to follow the copy, which brings in the word as the file stores it.
    image.SetU16(doc::kChannel, DecodeChannelWord(image.U16(doc::kChannel), portIndex));
    if (stamp)
        *stamp = read.stamp;
    return true;
}

// The message shown is a fixed text without the cause; a caller that wants the cause passes
// reason.
bool ReadFrameFileInto(const std::string& path, Image& image, int32_t& portIndex,
                       platform::Shell& shell, platform::WindowRef owner, std::string* reason,
                       FileStamp* stamp) {
    std::string why;
    if (LoadFrameFileInto(path, image, portIndex, why, stamp))
        return true;
    if (reason)
        *reason = why;
    shell.Message(owner, frame_file_text::kOpenFailed, std::string(frame_file_text::kOpenCaption),
                  platform::Icon::Warning);
    return false;
}

bool ReadFrameFile(DocumentState& doc, int32_t& portIndex, platform::Shell& shell,
                   platform::WindowRef owner) {
    // Emptied before the read, so that a failure cannot leave the stamp of an earlier file behind.
    doc.documentRead = {};
    // Reads into the reference image only; the working image follows with the next Revert.
    if (ReadFrameFileInto(doc.documentName.Path(), doc.document.reference, portIndex, shell, owner,
                          nullptr, &doc.documentRead))
        return true;
    doc.documentName.Clear();
    return false;
}

// Runs the checks first, then the path length, and touches the disk only when both pass. The
// checks show their own message, which is why their result carries no text.
SaveResult WriteFrameFileFrom(const std::string& path, Image& working, int32_t portIndex,
                              platform::Shell& shell, platform::WindowRef owner,
                              const SaveOptions& options) {
    if (!CheckImmediateResponses(working, shell, owner))
        return {SaveResult::Failure::Checks, {}, {}};
    if (Utf8Length(path) > kMaxFramePathChars)
        return SaveResult::Fail(
            SaveResult::Failure::PathTooLong, path,
            "the path is longer than " + std::to_string(kMaxFramePathChars) + " characters");

    // Links go into a copy: the document changes only when the file is written.
    Image computed = working;
    ComputeImageLinks(computed);
    // A second copy takes the port factor, so that working can receive the computed links without
    // the factor in its channel word.
    Image file = computed;
    file.SetU16(doc::kChannel, EncodeChannelWord(computed.U16(doc::kChannel), portIndex));
    SaveResult saved = WriteFileReplacing(path, file.data(), kImageSize, options);
    if (saved)
        working = computed;
    return saved;
}

namespace {

// The editor's text (string 59 or 60), then which file and why.
void ShowSaveFailure(platform::Shell& shell, platform::WindowRef owner, const std::string& path,
                     const SaveResult& failed) {
    if (failed.failure == SaveResult::Failure::Checks)
        return;  // the checks said why
    std::string text;
    // A path of exactly 127 characters passes the length check before the write, yet if that write
    // fails it still gets the text about a long path, here followed by the cause.
    if (failed.failure == SaveResult::Failure::PathTooLong)
        text = res::LoadString(res::str::kPathTooLong);
    else
        text = std::string(res::LoadString(Utf8Length(path) >= kMaxFramePathChars
                                               ? res::str::kPathTooLong
                                               : res::str::kFrameFileSaveError)) +
               "\n\n" + failed.text;
    shell.Message(owner, text, std::nullopt, platform::Icon::Warning);
}

}  // namespace

bool WriteFrameFile(DocumentState& doc, int32_t portIndex, platform::Shell& shell,
                    platform::WindowRef owner) {
    const std::string path = doc.documentName.Path();
    SaveOptions options;
    // The comparison is asked for only when saving to the path that was last read or written.
    // Under another name the stamp says nothing about the file there.
    if (!path.empty() && doc.documentRead.path == path)
        options.unchangedSince = &doc.documentRead;
    SaveResult saved =
        WriteFrameFileFrom(path, doc.document.working, portIndex, shell, owner, options);
    if (saved.failure == SaveResult::Failure::Changed) {
        std::string question = frame_file_text::kChangedOnDisk;
        question.replace(question.find("%s"), 2, path);
        // Any answer but Yes ends the save without a further message, and the document stays
        // modified if it was.
        if (shell.Message(owner, question, std::string("Save"), platform::Icon::Warning,
                          platform::Buttons::YesNo) != platform::Answer::Yes)
            return false;
        // Called without options, so the file is now replaced unconditionally; the frame checks
        // run a second time.
        saved = WriteFrameFileFrom(path, doc.document.working, portIndex, shell, owner);
    }
    if (!saved) {
        ShowSaveFailure(shell, owner, path, saved);
        return false;
    }
    // The stamp moves on to what was just written. Otherwise the next save would take the
    // program's own output for a change by someone else.
    doc.documentRead = saved.written;
    Commit(doc);
    return true;
}

std::string DocumentCaption(const DocumentName& name, std::string_view base) {
    std::string caption(base);
    if (name.IsUntitled()) {
        caption += " (untitled.frm)";
    } else {
        caption += " (" + name.Path() + ")";
    }
    // The cut falls at the end, so an overlong caption loses the end of its path and the closing
    // bracket.
    return Utf8Prefix(caption, kMaxCaptionChars);
}

bool ProgramFolderTakesFiles(const std::string& programFolder) {
    if (programFolder.empty())
        return false;
    const std::filesystem::path program = PathFromUtf8(programFolder);
    return !platform::IsInstallFolder(program) && platform::IsUsersFolder(program) &&
           platform::FolderIsWritable(program);
}

// Tries the program's folder, then the per-user folder, then the program's folder even though it
// does not take files, and last the bare name, which is relative to the current directory.
std::string ProgramFolderPath(const ProgramFolders& folders, std::string_view name) {
    if (ProgramFolderTakesFiles(folders.programFolder))
        return JoinUtf8(PathFromUtf8(folders.programFolder), name);
    if (!folders.userDataFolder.empty()) {
        std::filesystem::path user = PathFromUtf8(folders.userDataFolder);
        std::error_code ec;
        // The error code keeps this from throwing, and it is not looked at: the path is returned
        // even when the folder could not be made.
        std::filesystem::create_directories(user, ec);
        return JoinUtf8(user, name);
    }
    if (!folders.programFolder.empty())
        return JoinUtf8(PathFromUtf8(folders.programFolder), name);
    return std::string(name);
}

bool ReadHistoryFile(const std::string& path, DocumentName& name) {
    std::optional<std::vector<uint8_t>> bytes = ReadOwnFileBytes(path, kHistoryFileSize);
    if (!bytes) {
        name.Clear();
        return false;
    }
    std::vector<uint8_t>& b = *bytes;
    // A short file fills only what it holds: 300 bytes give the whole path field and the first 40
    // bytes of the title, and the rest of name stays as it was.
    size_t pathPart = std::min(b.size(), static_cast<size_t>(DocumentName::kPathSize));
    std::memcpy(name.path.data(), b.data(), pathPart);
    if (b.size() > static_cast<size_t>(DocumentName::kPathSize)) {
        std::memcpy(name.title.data(), b.data() + DocumentName::kPathSize,
                    b.size() - DocumentName::kPathSize);
    }
    // A damaged file must not leave a field without its terminator.
    name.path[DocumentName::kPathSize - 1] = 0;
    name.title[DocumentName::kTitleSize - 1] = 0;
    return true;
}

bool WriteHistoryFile(const std::string& path, const DocumentName& name) {
    // Needs no initial values, because the two copies of 260 and 512 bytes cover it completely.
    std::array<uint8_t, kHistoryFileSize> bytes;
    std::memcpy(bytes.data(), name.path.data(), DocumentName::kPathSize);
    std::memcpy(bytes.data() + DocumentName::kPathSize, name.title.data(),
                DocumentName::kTitleSize);
    SaveOptions own;
    own.replaceLinks = true;
    return static_cast<bool>(WriteFileReplacing(path, bytes.data(), bytes.size(), own));
}

bool ReadHistoryFile(DocumentState& doc) {
    return ReadHistoryFile(ProgramFolderPath(doc.folders, kHistoryFileName), doc.documentName);
}

bool WriteHistoryFile(const DocumentState& doc) {
    return WriteHistoryFile(ProgramFolderPath(doc.folders, kHistoryFileName), doc.documentName);
}

}  // namespace velk
