#include "online/library_file.h"

#include <algorithm>
#include <cstring>

#include "online/whole_file.h"

namespace velk {

LibraryHeader ReadLibraryHeader(const uint8_t* bytes, size_t size) {
    LibraryHeader header;
    if (bytes == nullptr)
        return header;
    if (size > kLibraryKindOffset)
        header.kindByte = bytes[kLibraryKindOffset];
    if (size > kLibraryDescriptionOffset) {
        const size_t available =
            std::min(size - kLibraryDescriptionOffset, kLibraryShownDescription);
        const uint8_t* text = bytes + kLibraryDescriptionOffset;
        const void* zero = std::memchr(text, 0, available);
        const size_t length =
            zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : available;
        header.description.assign(reinterpret_cast<const char*>(text), length);
    }
    return header;
}

std::optional<LibraryImage> LoadLibraryFile(const std::string& utf8Path, InputRead* failed) {
    InputRead read = ReadWholeFile(utf8Path, kMaxLibraryFileBytes);
    if (!read) {
        if (failed)
            *failed = std::move(read);
        return std::nullopt;
    }
    LibraryImage image;
    image.path = utf8Path;
    image.header = ReadLibraryHeader(read.bytes->data(), read.bytes->size());
    // Moved last: the header above is parsed from these bytes while read still holds them.
    image.bytes = std::move(*read.bytes);
    return image;
}

ModuleCommandBlock LibraryInfoBlock(const LibraryImage& library) {
    // From the bytes themselves, not the header copy: the block describes the data sent.
    const LibraryHeader header = ReadLibraryHeader(library.bytes.data(), library.bytes.size());
    return ModuleCommandBlock::WriteLibraryInfo(header.kindByte, library.bytes.size());
}

}  // namespace velk
