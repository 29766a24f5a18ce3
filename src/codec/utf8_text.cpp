/*
 * Counts and cuts UTF-8 text by code points: bytes of the form 10xxxxxx continue a character, so
 * only the others count and a cut lands just before one.
 */
#include "codec/utf8_text.h"

namespace velk {

size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

std::string Utf8Prefix(const std::string& utf8, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) {
            if (chars == maxChars)
                return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

}  // namespace velk
