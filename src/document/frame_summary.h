#pragma once

// What the panel shows of a document, as text: the fixed list contents, the
// baud table, the basic parameters and the frame information labels. Shared
// by the main window's panel and velk-frame. Texts that come from the
// document (names, header, tail, init command) are bytes there and UTF-8 here.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "document/frame_document.h"

namespace velk {

struct BaudEntry {
    const char* text;
    int code;
};
// The Baudrate list, in list order: "300" .. "115200".
extern const std::array<BaudEntry, 11> BaudTable;
// List entry -> code (-1 for no entry); code -> list entry (0 when no entry has it).
int BaudCodeOfEntry(int entry);
int BaudEntryOfCode(int code);

// Fixed list contents.
extern const std::array<const char*, 2> kDataBitEntries;  // "7", "8"
extern const std::array<const char*, 3> kParityEntries;   // "None", "Odd", "Even"
extern const std::array<const char*, 2> kStopBitEntries;  // "1", "2"
// The Type list as ShowDocument fills it for a channel (232: the modems).
std::vector<std::string> LineTypeEntries(int channel);
// The Type list as the "RS232 side" button refills it ("Dial-up Modem").
std::vector<std::string> LineTypeEntriesAfterSwitch232();
std::string StationEntry(int station);  // "%02d"

// The list selections commFormat decodes to; all -1 for 0xFFFF.
struct CommFormatSelection {
    int baud = -1, dataBit = -1, parity = -1, stopBit = -1;
};
CommFormatSelection DecodeCommFormat(uint16_t commFormat);
uint16_t EncodeCommFormat(const CommFormatSelection& s);  // 0xFFFF when none selected

// The basic parameters as the panel shows them.
struct BasicParameterTexts {
    std::string channel;   // "RS232 side", "RS422 side" or "" (neither button on)
    std::string station;   // the Station entry, "" when out of range
    std::string lineType;  // the Type entry, "" when none
    std::string initCommand;
    bool initCommandEnabled = false;
    std::string baudrate, dataBit, parity, stopBit;  // "" when no selection
    std::string monitorEntry;                        // " 4x32" or "16x20"
    std::string responseWait, delayTime, charWait;
};
BasicParameterTexts DescribeBasicParameters(const Image& image);

// The frame list line of frame n: "%d %s".
std::string FrameListLine(const Image& image, int n);

// The 12 labels of the frame information. bcc is nullopt when the rule has
// no text: the label is left as it was.
struct FrameInfoTexts {
    std::string txRx;
    std::string header;
    std::array<std::string, 8> segments;
    std::string tailer;
    std::optional<std::string> bcc;
};
FrameInfoTexts DescribeFrame(const Image& image, int n);
// The labels as ShowDocument resets them.
FrameInfoTexts BlankFrameInfo();

std::string TxRxText(uint16_t direction);
std::string SegmentText(int k, uint16_t type);        // k 1..8
std::optional<std::string> BccRuleSummary(int rule);  // "BCC: SUM 1" ...

}  // namespace velk
