#pragma once

// What the monitor's list shows for a record: the five column texts, and the
// hex and ASCII renderings of frame bytes (also used by the detail pane).

#include <cstdint>
#include <string>

#include "monitor/monitor_record.h"

namespace velk {

inline constexpr int kMonitorColumnCount = 5;
// Column indexes.
inline constexpr int kColumnDirection = 0;
inline constexpr int kColumnMode = 1;
inline constexpr int kColumnSize = 2;
inline constexpr int kColumnTime = 3;
inline constexpr int kColumnData = 4;
// Header texts ("Form", "Process Result", "Size", "Time", "Frame Editor")
// and widths in pixels, left-aligned.
const char* MonitorColumnHeader(int column);  // "" outside 0..4
inline constexpr int kMonitorColumnWidths[kMonitorColumnCount] = {40, 120, 40, 150, 200};
// The sixth column, with a document's frames: which frame a row is.
inline constexpr int kColumnFrame = 5;
inline constexpr const char* kFrameColumnHeader = "Frame";
inline constexpr int kFrameColumnWidth = 120;

// "Reception" (0), "Transmission" (1), "" otherwise.
const char* MonitorDirectionText(uint16_t direction);
// "Unknown" (0) .. "Remote Modem" (7), "" otherwise.
const char* MonitorModeText(uint16_t mode);
// NUL .. US for 0x00..0x1F, SP for 0x20; nullptr above.
const char* MonitorControlName(uint8_t byte);

// Each byte as "%02X" and a space: 3 characters a byte.
std::string FormatHex(const uint8_t* bytes, int32_t count);
// Each byte as its control name (up to 0x20), itself (0x21..0x7E) or the
// character 0x7F (0x7F and above), each followed by a space.
std::string FormatAscii(const uint8_t* bytes, int32_t count);
// The rendering of the record's data the list and the detail pane show.
std::string FormatRecordData(const MonitorRecord& record, bool hexSelected);

// "%02u:%02u:%02u:%03u" of timeStamp x 10 ms, modulo 24 hours.
std::string FormatTimeStamp(uint32_t timeStamp);

// The text of one cell. Empty for every column of a record of size 0; mode
// and time only for moduleVersion 3 or later; column 4 renders the first size
// bytes (at most 512).
std::string GetCellText(const MonitorRecord& record, int column, int moduleVersion,
                        bool hexSelected);

}  // namespace velk
