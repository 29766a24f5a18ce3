#pragma once

// The compact image of the defined frames that the module takes (frame.dwn).

#include <cstdint>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/frame_document.h"
#include "platform/safe_save.h"
#include "platform/shell.h"

namespace velk {

inline constexpr int kDownloadHeaderSize = 4;
inline constexpr int kDownloadEntryBase = 72;  // entry without segments

// Every immediate-response name must name a frame without an ArrayNone
// segment. Shows its message and returns false at the first breach.
bool CheckImmediateResponses(const Image& image, platform::Shell& shell, platform::WindowRef owner);

// Writes the image length, frame count, links, counts and segment numbers
// of the download image into the document image.
void ComputeImageLinks(Image& image);

// The download image of an image whose links are computed.
std::vector<uint8_t> DownloadImageBytes(const Image& image);

// Check, links, then the file: ProgramFolderPath("frame.dwn") (the program's
// own file: a link of that name is replaced, never followed), or path.
bool BuildDownloadImage(DocumentState& doc, platform::Shell& shell, platform::WindowRef owner);
bool BuildDownloadImage(DocumentState& doc, platform::Shell& shell, platform::WindowRef owner,
                        const std::string& path);
bool BuildDownloadImage(Image& image, platform::Shell& shell, platform::WindowRef owner,
                        const std::string& path, const SaveOptions& options = {});

// The reader of a download image received from a module (kImageSize bytes):
// every frame record of working is cleared the way a frame read does it, then
// the image's frames are stored. Never reads past the image nor writes
// outside the document: at most 64 frames, segments numbered above 7 are
// skipped, and a frame whose entry runs past the image ends the parse. The
// frame-count word then holds the frames stored.
void ReadDownloadImage(Image& working, const uint8_t* image);

namespace download_text {
inline constexpr const char* kNoTarget = "Frame for immediate reponse frame is not defined.";
inline constexpr const char* kArrayInResponse =
    "Array Type could not be used in immediate response.";
inline constexpr const char* kCaptionFormat = "Input Error:%dth Frame";
}  // namespace download_text

}  // namespace velk
