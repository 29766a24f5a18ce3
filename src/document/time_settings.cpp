/*
 * Reads time edits as numbers and checks them against kTimeSettingRules, whose index order the
 * edits' values must follow.
 */
#include "document/time_settings.h"

#include <cctype>
#include <limits>

namespace velk {

uint32_t ReadTimeEdit(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    uint64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after each digit keeps the 64-bit sum from wrapping; "4294967296" returns
        // 4294967295, which is above every limit in the rules.
        if (n > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(n);
}

bool TimeSettingInRange(int index, uint32_t value) {
    return index >= 0 && index < kTimeSettingCount && value <= kTimeSettingRules[index].max;
}

int TimeSettingOutOfRange(const Image& image) {
    for (int i = 0; i < kTimeSettingCount; ++i)
        if (!TimeSettingInRange(i, image.U8(kTimeSettingRules[i].offset)))
            return i;
    return -1;
}

bool StoreTimeSettings(Image& image, const TimeSettingValues& values) {
    for (int i = 0; i < kTimeSettingCount; ++i)
        if (!TimeSettingInRange(i, values[i]))
            return false;
    // Writing starts only after all values passed, so no partial set is stored, and limits of at
    // most 255 make the narrowing lossless.
    for (int i = 0; i < kTimeSettingCount; ++i)
        image.SetU8(kTimeSettingRules[i].offset, static_cast<uint8_t>(values[i]));
    return true;
}

}  // namespace velk
