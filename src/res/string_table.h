/*
 * Declares the lookup of message texts and gives names to their ids. Each constant in str repeats
 * a key of the table behind LoadString. The compiler does not compare the two, so a number changed
 * on one side only yields a wrong text or "".
 */
#pragma once

namespace velk::res {

// The string table, by id. An id that is not in the table gives "".
const char* LoadString(int id);

// Ids the code names.
namespace str {
// Headers of the monitor's five columns are 1 to 5.
inline constexpr int kMonitorColumnFirst = 1;
inline constexpr int kTransmission = 6;
inline constexpr int kReception = 7;
inline constexpr int kModbusMaster = 11;
inline constexpr int kUnknownMode = 15;
inline constexpr int kMonitorOverflow = 21;
inline constexpr int kNoDataToSave = 22;
inline constexpr int kFrameMonitor = 23;
// Pairs of label and pattern split by '|' and closed by "||", the form MFC's file dialog takes.
// Keep the separators when the wording changes.
inline constexpr int kCsvFilter = 24;
// One string with the commas already in it, unlike the separate column headers 1 to 5.
inline constexpr int kCsvHeader = 25;
inline constexpr int kSorvelMaster = 26;
inline constexpr int kSorvelSlave = 27;
inline constexpr int kUserDefined = 28;
inline constexpr int kLoader = 30;
inline constexpr int kModem = 31;
inline constexpr int kRemoteModem = 32;
inline constexpr int kCommunicationError = 34;
inline constexpr int kNoResponse = 35;
inline constexpr int kBccInvalid = 36;
inline constexpr int kNoEot = 37;
inline constexpr int kNakOccurred = 38;
inline constexpr int kCodeIncorrect = 39;
inline constexpr int kStopLinkEnd = 40;
inline constexpr int kStopLink = 41;
inline constexpr int kNoMemory = 42;
inline constexpr int kSystemError = 43;
inline constexpr int kTimesetVersion = 44;
inline constexpr int kHighBaudVersion422 = 45;
inline constexpr int kOsDownloadVersion = 46;
inline constexpr int kVersionError = 47;
inline constexpr int kHighBaudVersion232 = 50;
inline constexpr int kLoopbackComplete = 51;
inline constexpr int kLoopbackFailed = 52;
inline constexpr int kLoopback = 53;
inline constexpr int kWriteLibraryFailed = 54;
inline constexpr int kMonitorEnded = 55;
inline constexpr int kStartLinkEnd = 56;
inline constexpr int kStartLink = 57;
inline constexpr int kUnknownResponse = 58;
// The text itself names the limit of 128, so a new limit needs a new text as well.
inline constexpr int kPathTooLong = 59;
inline constexpr int kFrameFileSaveError = 60;
inline constexpr int kUnsupportedPlc = 61;
inline constexpr int kSerialTimeout = 62;
}  // namespace str

}  // namespace velk::res
