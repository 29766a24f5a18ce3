#pragma once

// The three time settings of the basic parameters: how an edit's text reads
// as a number and the range each may hold.

#include <array>
#include <cstdint>
#include <string>

#include "document/frame_document.h"

namespace velk {

struct TimeSettingRule {
    int offset;    // in the image
    uint32_t max;  // largest value stored
};

// Response wait (100 ms), delay time and character wait (10 ms), in this order.
inline constexpr int kTimeSettingCount = 3;
inline constexpr std::array<TimeSettingRule, kTimeSettingCount> kTimeSettingRules = {{
    {doc::kResponseWait, 50},
    {doc::kDelayTime, 255},
    {doc::kCharWait, 255},
}};

using TimeSettingValues = std::array<uint32_t, kTimeSettingCount>;

// A time edit as an unsigned decimal number: leading blanks are skipped,
// reading stops at the first other character, empty is 0; a number too large
// to hold reads as out of range rather than as 0.
uint32_t ReadTimeEdit(const std::string& text);

bool TimeSettingInRange(int index, uint32_t value);

// The editor's message when a time setting is out of range.
inline constexpr const char* kTimeOutOfRange =
    "There exists time setting out of range.\nThat value will be initialized to 0.";

// The first of image's time settings out of range, or -1.
int TimeSettingOutOfRange(const Image& image);

// Stores the three values when every one is in range; otherwise false and
// the image keeps its old times.
bool StoreTimeSettings(Image& image, const TimeSettingValues& values);

}  // namespace velk
