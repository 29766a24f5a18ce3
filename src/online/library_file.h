#pragma once

// The library file (.lib) as the flash write uses it:
//
//   0   12  signature "QUINBELMORD" and a 0 byte (not examined)
//   17   1  library kind byte, sent unchanged in the library information block
//   22  42  description, NUL-terminated; Write Library shows its first 22 bytes
//
// The whole file, header included, is the library data. LoadLibraryFile reads
// it once; everything Write sends (the information block and the data) and
// what the dialog shows come from that one image, so a file changed or
// removed after loading cannot mix an old header with new data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "online/module_command.h"
#include "platform/input_file.h"

namespace velk {

inline constexpr size_t kLibraryKindOffset = 17;
inline constexpr size_t kLibraryDescriptionOffset = 22;
inline constexpr size_t kLibraryDescriptionSize = 42;
// What Write Library shows of the description.
inline constexpr size_t kLibraryShownDescription = 22;
// Write Library reads at most this much of a file for its description.
inline constexpr size_t kLibraryHeaderReadSize = 200;

struct LibraryHeader {
    // 0 for a file shorter than 18 bytes.
    uint8_t kindByte = 0;
    // Bytes 22..43 as far as the file has them, up to the first 0.
    std::string description;
};

LibraryHeader ReadLibraryHeader(const uint8_t* bytes, size_t size);

// One library file as loaded: its path and every byte of it.
struct LibraryImage {
    std::string path;
    std::vector<uint8_t> bytes;
    LibraryHeader header;
};

// A module's flash holds far less; a larger file is refused before it is read.
inline constexpr size_t kMaxLibraryFileBytes = kMaxInputFileBytes;

// Reads the file whole; nullopt when it cannot be opened or read, or is
// larger than kMaxLibraryFileBytes, and then failed, when given, says why.
// Whoever keeps the loaded library replaces it only with a result that has a
// value, path and bytes together.
std::optional<LibraryImage> LoadLibraryFile(const std::string& utf8Path,
                                            InputRead* failed = nullptr);

// The library file chosen with Open Lib: its path, bytes and header read
// together once, so what Write sends and shows is one file as it was.
struct LoadedLibrary {
    std::optional<LibraryImage> image;
    bool Loaded() const { return image.has_value(); }
};

// The WriteLibraryInfo block of the image: its kind byte and the low 16 bits
// of its size.
ModuleCommandBlock LibraryInfoBlock(const LibraryImage& library);

}  // namespace velk
