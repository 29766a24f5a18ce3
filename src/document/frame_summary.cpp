/*
 * Turns the raw numbers of a document into the strings a user sees, and converts the communication
 * format word in both directions. DescribeBasicParameters reads the document-wide fields and
 * DescribeFrame reads one frame record; both assemble their result from the smaller table and
 * label functions. List selections are positions counted from 0, while the document stores codes,
 * so baud rates go through BaudTable either way. Nothing here changes the image.
 */
#include "document/frame_summary.h"

#include <cstdio>

#include "document/frame_record.h"
#include "document/notation.h"

namespace velk {

// Position and code part ways near the end: 57600 is entry 8 with code 9, and 76800 is entry 9
// with code 8. Use the two lookup functions rather than taking one for the other.
const std::array<BaudEntry, 11> BaudTable = {{
    {"300", 0},
    {"600", 1},
    {"1200", 2},
    {"2400", 3},
    {"4800", 4},
    {"9600", 5},
    {"19200", 6},
    {"38400", 7},
    {"57600", 9},
    {"76800", 8},
    {"115200", 10},
}};

const std::array<const char*, 2> kDataBitEntries = {"7", "8"};
const std::array<const char*, 3> kParityEntries = {"None", "Odd", "Even"};
const std::array<const char*, 2> kStopBitEntries = {"1", "2"};

int BaudCodeOfEntry(int entry) {
    if (entry < 0 || entry >= static_cast<int>(BaudTable.size()))
        return -1;
    return BaudTable[entry].code;
}

int BaudEntryOfCode(int code) {
    // Codes 11 to 15 fit the format word's four bits but have no entry; they fall through to entry
    // 0, "300".
    for (size_t i = 0; i < BaudTable.size(); ++i) {
        if (BaudTable[i].code == code)
            return static_cast<int>(i);
    }
    return 0;
}

// Any channel other than 232 gets the RS 422 list, including a value that is neither 232 nor 422.
std::vector<std::string> LineTypeEntries(int channel) {
    if (channel == 232)
        return {"Null Modem", "Dial-Up Modem", "Dedicated Modem"};
    return {"RS 422", "RS 485"};
}

// One letter differs from the list above, so match entries of the two lists by position, not by
// text.
std::vector<std::string> LineTypeEntriesAfterSwitch232() {
    return {"Null Modem", "Dial-up Modem", "Dedicated Modem"};
}

std::string StationEntry(int station) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", station);
    return buf;
}

// For example, 0x75 gives code 5 (9600), 8 data bits from 0x10, even parity from 0x20 with 0x40,
// and 1 stop bit as 0x80 is clear.
CommFormatSelection DecodeCommFormat(uint16_t f) {
    CommFormatSelection s;
    if (f == 0xFFFF)
        return s;
    s.baud = BaudEntryOfCode(f & 0x0F);
    s.dataBit = (f & 0x10) ? 1 : 0;
    // 0x40 counts only when 0x20 is set; alone it reads as no parity, and encoding the selection
    // again drops it.
    s.parity = !(f & 0x20) ? 0 : ((f & 0x40) ? 2 : 1);
    s.stopBit = (f & 0x80) ? 1 : 0;
    return s;
}

// Entry 8 (57600) with 8 data bits, odd parity and 2 stop bits gives 0x09 + 0x10 + 0x20 + 0x80 =
// 0xB9.
uint16_t EncodeCommFormat(const CommFormatSelection& s) {
    if (s.baud < 0 && s.dataBit < 0 && s.parity < 0 && s.stopBit < 0)
        return 0xFFFF;
    // Reached with a partial selection too: a missing baud entry becomes code 0, and other missing
    // choices add no bit.
    int code = BaudCodeOfEntry(s.baud);
    uint16_t f = static_cast<uint16_t>(code < 0 ? 0 : code);
    if (s.dataBit == 1)
        f |= 0x10;
    if (s.parity == 1)
        f |= 0x20;
    if (s.parity == 2)
        f |= 0x60;
    if (s.stopBit == 1)
        f |= 0x80;
    return f;
}

BasicParameterTexts DescribeBasicParameters(const Image& image) {
    BasicParameterTexts t;
    int channel = image.U16(doc::kChannel);
    t.channel = channel == 232 ? "RS232 side" : channel == 422 ? "RS422 side" : "";
    int station = image.U8(doc::kStation);
    if (station < 32)
        t.station = StationEntry(station);
    std::vector<std::string> types = LineTypeEntries(channel);
    int lineType = image.U16(doc::kLineType);
    // Stored line types count from 1, so 0 or a value past the list leaves the text empty.
    if (lineType >= 1 && lineType <= static_cast<int>(types.size()))
        t.lineType = types[lineType - 1];
    // Cut while a character is still one byte; cutting after the conversion could split a UTF-8
    // sequence.
    t.initCommand = Latin1ToUtf8(image.Text(doc::kInitCommand, 21).substr(0, 20));
    // Type 2 on channel 232 is the dial-up modem.
    t.initCommandEnabled = lineType == 2 && channel == 232;
    CommFormatSelection s = DecodeCommFormat(image.U16(doc::kCommFormat));
    // DecodeCommFormat sets all four selections or none, so this one test guards all four lookups.
    if (s.baud >= 0) {
        t.baudrate = BaudTable[s.baud].text;
        t.dataBit = kDataBitEntries[s.dataBit];
        t.parity = kParityEntries[s.parity];
        t.stopBit = kStopBitEntries[s.stopBit];
    }
    t.monitorEntry = image.U8(doc::kMonitorEntry) == 0 ? " 4x32" : "16x20";
    t.responseWait = std::to_string(image.U8(doc::kResponseWait));
    t.delayTime = std::to_string(image.U8(doc::kDelayTime));
    t.charWait = std::to_string(image.U8(doc::kCharWait));
    return t;
}

std::string FrameListLine(const Image& image, int n) {
    char buf[40];
    // Fits the buffer: at most 11 characters of number, a space, 16 of name and the terminator
    // make 29.
    std::snprintf(buf, sizeof buf, "%d %s", n, FrameRecord::From(image, n).Name().c_str());
    return Latin1ToUtf8(buf);
}

std::string TxRxText(uint16_t direction) {
    switch (direction) {
        case 1:
            return "Tx/Rx: Send";
        case 2:
            return "Tx/Rx: Receive";
        default:
            // Only 0 is named; any other value shows as not chosen.
            return "Tx/Rx: ";
    }
}

// Each text brings its own leading space: segment 3 with type 2 gives "SG3: array". Codes without
// a description, such as 4 or 7, end after the space.
std::string SegmentText(int k, uint16_t type) {
    const char* what = "";
    switch (type) {
        case static_cast<uint16_t>(SegmentType::None):
            what = " null";
            break;
        case static_cast<uint16_t>(SegmentType::ConstAscii):
        case static_cast<uint16_t>(SegmentType::ConstHex):
            what = " constant";
            break;
        case static_cast<uint16_t>(SegmentType::ArrayConvert):
        case static_cast<uint16_t>(SegmentType::ArrayNone):
            what = " array";
            break;
        default:
            what = " ";
            break;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "SG%d:%s", k, what);
    return buf;
}

std::optional<std::string> BccRuleSummary(int rule) {
    static const char* const kNames[] = {"BCC: Basic Setting", "BCC: SUM 1",         "BCC: SUM 2",
                                         "BCC: XOR 1",         "BCC: XOR 2",         "BCC: MUL 1",
                                         "BCC: MUL 2",         "BCC: 2'S COMPLEMENT"};
    if (rule < 1 || rule > 8)
        return std::nullopt;
    return std::string(kNames[rule - 1]);
}

FrameInfoTexts DescribeFrame(const Image& image, int n) {
    FrameRecord r = FrameRecord::From(image, n);
    FrameInfoTexts t;
    t.txRx = TxRxText(r.Direction());
    t.header = "Header:" + Latin1ToUtf8(HeaderToText(r.Header()));
    for (int k = 0; k < kSegmentCount; ++k)
        t.segments[k] = SegmentText(k + 1, r.SegmentTypeCode(k));
    t.tailer = "Tailer:" + Latin1ToUtf8(TailToText(r.Tail()));
    // The tail decides, not the stored rule: a record may still hold settings while its tail has
    // no block check.
    if (!TailHasBcc(r.Tail())) {
        t.bcc = "BCC: Not Configured.";
    } else {
        t.bcc = BccRuleSummary(r.Bcc().rule);
    }
    return t;
}

// Sets bcc to a text, so a label left from an earlier frame is replaced, unlike with nullopt.
FrameInfoTexts BlankFrameInfo() {
    FrameInfoTexts t;
    t.txRx = "Tx/Rx:";
    t.header = "Header: ";
    for (int k = 0; k < kSegmentCount; ++k)
        t.segments[k] = "SG" + std::to_string(k + 1) + ":";
    t.tailer = "Tailer:";
    t.bcc = "BCC: ";
    return t;
}

}  // namespace velk
