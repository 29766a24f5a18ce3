/*
 * Copies text in and out of fixed-size, zero-terminated fields, cutting what does not fit, for the
 * image and the document path.
 */
#include "document/frame_document.h"

#include <algorithm>
#include <cstring>

namespace velk {

std::string Image::Text(int offset, int fieldSize) const {
    // A field without a 0 byte is taken whole, so the search never leaves it.
    const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    const void* end = std::memchr(p, 0, static_cast<size_t>(fieldSize));
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - p)
                   : static_cast<size_t>(fieldSize);
    return std::string(p, n);
}

void Image::SetText(int offset, int fieldSize, const std::string& text) {
    // One byte is kept for the terminator, so fieldSize must be at least 1.
    size_t n = std::min(text.size(), static_cast<size_t>(fieldSize - 1));
    std::memcpy(bytes_.data() + offset, text.data(), n);
    bytes_[offset + n] = 0;
}

std::string DocumentName::Path() const {
    const void* end = std::memchr(path.data(), 0, path.size());
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - path.data()) : path.size();
    return std::string(path.data(), n);
}

void DocumentName::SetPath(const std::string& p) {
    size_t n = std::min(p.size(), path.size() - 1);
    std::memcpy(path.data(), p.data(), n);
    path[n] = 0;
}

}  // namespace velk
