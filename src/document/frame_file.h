#pragma once

// The document's images, the frame file (.frm), the document name and
// caption, files next to the program, and the history file.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/document_state.h"
#include "document/file_io.h"
#include "document/frame_document.h"
#include "platform/shell.h"

namespace velk {

inline constexpr int kMaxFramePathChars = 127;
inline constexpr int kMaxCaptionChars = 259;
inline constexpr int kHistoryFileSize = DocumentName::kPathSize + DocumentName::kTitleSize;  // 772
inline constexpr const char* kHistoryFileName = "fedt_his.dat";
inline constexpr const char* kDownloadFileName = "frame.dwn";

// The default values of a new document.
void ResetToDefaults(Image& image);
void ResetToDefaults(DocumentState& doc);  // on the reference image

// The record values of a new document, and of a cleared one.
void SetNewFrameRecord(Image& image, int n);
void ClearFrame(Image& image, int n);
void ClearFrame(DocumentState& doc, int n);  // on the working image

// Repairs unterminated segment data and ASCII constant sizes.
void NormaliseSegments(Image& image);
void NormaliseSegments(DocumentState& doc);

void Revert(DocumentState& doc);  // working := reference, then NormaliseSegments
void Commit(DocumentState& doc);  // reference := working
bool IsModified(const DocumentState& doc);

// Port factor of the channel word: PortIndex 1, 2, 3 give 10, 20, 30; others 1.
int PortFactor(int32_t portIndex);
// Takes the factor off a stored first word. Returns the channel; portIndex
// is set when the word carries a known factor and kept otherwise.
uint16_t DecodeChannelWord(uint16_t stored, int32_t& portIndex);
uint16_t EncodeChannelWord(uint16_t channel, int32_t portIndex);

// Reads documentName's path into the reference image and decodes the
// channel word's port factor into portIndex (the connection's PortIndex).
// Shows its own message on failure (and clears the name). The document
// remembers what it read, for the check before the next save.
bool ReadFrameFile(DocumentState& doc, int32_t& portIndex, platform::Shell& shell,
                   platform::WindowRef owner);
// Checks, computes the image links, writes the working image with portIndex's
// factor to documentName's path and commits it. When the file changed on disk
// since it was read, asks before replacing it. Shows its own messages on
// failure; then the file, the document and its name are as they were.
bool WriteFrameFile(DocumentState& doc, int32_t portIndex, platform::Shell& shell,
                    platform::WindowRef owner);

// Same as ReadFrameFile/WriteFrameFile for a given path and image, for
// velk-frame; portIndex is read or updated.
// reason, when given, says why the file could not be read; stamp, when
// given, what was read.
bool ReadFrameFileInto(const std::string& path, Image& image, int32_t& portIndex,
                       platform::Shell& shell, platform::WindowRef owner,
                       std::string* reason = nullptr, FileStamp* stamp = nullptr);
// The same without the editor's message (which promises initial values):
// for a caller that names the file and the reason itself.
bool LoadFrameFileInto(const std::string& path, Image& image, int32_t& portIndex,
                       std::string& reason, FileStamp* stamp = nullptr);
// Shows only the frame checks' messages (Failure::Checks); any other failure
// is the result's text, for the caller to show.
SaveResult WriteFrameFileFrom(const std::string& path, Image& working, int32_t portIndex,
                              platform::Shell& shell, platform::WindowRef owner,
                              const SaveOptions& options = {});

// "base (untitled.frm)" or "base (path)", at most 259 characters.
std::string DocumentCaption(const DocumentName& name, std::string_view base);

// Whether files "next to the program" go into its folder: a folder of the
// user's own that they can write (a build folder, a portable copy), not a
// folder programs are installed in (/usr/bin, /opt..., ~/.local/bin) nor
// another user's.
bool ProgramFolderTakesFiles(const std::string& programFolder);
// The program's folder when it takes files, else the per-user folder
// (created on demand), followed by name.
std::string ProgramFolderPath(const ProgramFolders& folders, std::string_view name);

// fedt_his.dat: the 260-byte path and 512-byte title of DocumentName.
// Reading clears both fields when the file does not open. The program's own
// file: a link of its name is not read, and is replaced by the save.
bool ReadHistoryFile(DocumentState& doc);
bool WriteHistoryFile(const DocumentState& doc);  // failures are not reported
bool ReadHistoryFile(const std::string& path, DocumentName& name);
bool WriteHistoryFile(const std::string& path, const DocumentName& name);

namespace frame_file_text {
inline constexpr const char* kOpenFailed = "Failed to open frame file. Initial value will be set.";
inline constexpr const char* kOpenCaption = "File Open Error";
// "%s": the file.
inline constexpr const char* kChangedOnDisk =
    "%s has changed on disk since it was read.\nOverwrite it?";
}  // namespace frame_file_text

}  // namespace velk
