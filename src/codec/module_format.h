#pragma once

// What the link and a module's document both name: the channel words and the
// size of a channel's image.

namespace velk {

// The two channels of a module, as the channel word and every request name them.
inline constexpr int kChannel232 = 232;  // RS-232C side
inline constexpr int kChannel422 = 422;  // RS-422/485 side

// One channel's image: basic parameters and 64 frame records, as the frame
// file holds it and a transfer moves it.
inline constexpr int kImageSize = 24100;

// One monitored frame as the module reports it: a record of 524 bytes whose
// data part holds at most 512 frame bytes.
inline constexpr int kMonitorRecordSize = 524;
inline constexpr int kMonitorRecordData = 512;

}  // namespace velk
