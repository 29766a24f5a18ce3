#pragma once

// The CSV file of the monitor's "File Save":
//   "Frame Monitor" CR LF, CR LF,
//   "Form,Process Result,Size,Time,Frame Monitor" CR LF,
//   per row the five cell texts, each followed by ",", then CR LF,
//   and one 0x00 byte at the end.
// A cell holding a comma, quote, CR or LF is quoted (quotes doubled), and a
// cell starting with = + - @ gets a ' in front, so a spreadsheet neither
// shifts the columns nor runs the cell as a formula. Other cells are written
// as they are.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/monitor_record_store.h"
#include "platform/shell.h"

namespace velk {

// The file dialog of File Save.
inline constexpr const char* kMonitorCsvExtension = "csv";
inline constexpr const char* kMonitorCsvFilterText = "Text File(*.csv)";
inline constexpr const char* kMonitorCsvPattern = "*.csv";
// The default file name is string 23, "Frame Monitor".

// One cell as written to the file.
std::string CsvCell(std::string_view text);

// The whole file for rows 0..count-1 of the store, with the cell texts of
// GetCellText for that version and rendering.
// With frameColumn, a sixth column "Frame" holds its text for each record.
using MonitorFrameColumn = std::function<std::string(const MonitorRecord&)>;
std::vector<uint8_t> BuildMonitorCsv(const MonitorRecordStore& store, int moduleVersion,
                                     bool hexSelected, const MonitorFrameColumn& frameColumn = {});

// Writes the file beside path and renames it over path, so a failure leaves
// any existing file as it was. False when it could not be written.
bool WriteMonitorCsv(const std::string& path, const MonitorRecordStore& store, int moduleVersion,
                     bool hexSelected);

// The message shown when the file could not be written.
std::string MonitorCsvWriteFailedText(const std::string& path);

// File Save, step 1: with no rows, "No data to save" (OK button, default
// caption) and false; the caller then shows no file dialog.
bool CheckMonitorRowsToSave(platform::Shell& shell, platform::WindowRef owner,
                            const MonitorRecordStore& store);

// File Save once the name is chosen (the caller runs the Save dialog with the
// constants above and the overwrite prompt): writes the file; a failure shows
// MonitorCsvWriteFailedText and gives false. The store is never changed, so
// the rows stay for another try.
bool SaveMonitorCsv(platform::Shell& shell, platform::WindowRef owner, const std::string& path,
                    const MonitorRecordStore& store, int moduleVersion, bool hexSelected);

}  // namespace velk
