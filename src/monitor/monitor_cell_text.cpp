/*
 * Turns a monitor record into the texts of its list cells. GetCellText picks the column and passes
 * the record's field to the direction, mode or time function, or the whole record to
 * FormatRecordData, which renders the bytes in hex or ASCII. Fixed wording comes from the string
 * table, control names from a table here. An unknown code gives an empty text, but
 * MonitorControlName gives nullptr, which its callers must check.
 */
#include "monitor/monitor_cell_text.h"

#include <cstdio>

#include "res/string_table.h"

namespace velk {

namespace {

// Indexed by the byte itself, 0x00 to 0x20, so the order is fixed. MonitorControlName and
// FormatAscii both rely on the 33 entries.
constexpr const char* kControlNames[33] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP",
};

// Indexed by the record's mode; the bound 8 in MonitorModeText has to change along with this
// table.
constexpr int kModeStrings[8] = {
    res::str::kUnknownMode, res::str::kSorvelSlave,  res::str::kSorvelMaster,
    res::str::kUserDefined, res::str::kModbusMaster, res::str::kLoader,
    res::str::kModem,       res::str::kRemoteModem,
};

int32_t NonNegative(int32_t count) {
    return count > 0 ? count : 0;
}

}  // namespace

const char* MonitorColumnHeader(int column) {
    if (column < 0 || column >= kMonitorColumnCount)
        return "";
    // The header strings must have consecutive ids in column order.
    return res::LoadString(res::str::kMonitorColumnFirst + column);
}

const char* MonitorDirectionText(uint16_t direction) {
    switch (direction) {
        case 0:
            return res::LoadString(res::str::kReception);
        case 1:
            return res::LoadString(res::str::kTransmission);
        default:
            return "";
    }
}

const char* MonitorModeText(uint16_t mode) {
    return mode < 8 ? res::LoadString(kModeStrings[mode]) : "";
}

const char* MonitorControlName(uint8_t byte) {
    return byte <= 0x20 ? kControlNames[byte] : nullptr;
}

std::string FormatHex(const uint8_t* bytes, int32_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes == nullptr)
        return text;
    // A negative count would turn into a huge size in the cast to size_t below.
    count = NonNegative(count);
    // The loop writes through a raw pointer, so the text must already have its full length: 3
    // characters a byte, the last space included. 0x02 0x41 gives "02 41 ".
    text.resize(static_cast<size_t>(count) * 3);
    char* out = text.data();
    for (int32_t i = 0; i < count; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
        *out++ = ' ';
    }
    return text;
}

std::string FormatAscii(const uint8_t* bytes, int32_t count) {
    std::string text;
    if (bytes == nullptr)
        return text;
    count = NonNegative(count);
    // The longest control name has 3 characters, plus the space: 4 a byte is the most this can
    // need.
    text.reserve(static_cast<size_t>(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b <= 0x20)
            text += kControlNames[b];
        else if (b <= 0x7E)
            text += static_cast<char>(b);
        else
            text += '\x7F';
        text += ' ';
    }
    return text;
}

std::string FormatRecordData(const MonitorRecord& record, bool hexSelected) {
    const int32_t n = record.RenderedLength();
    return hexSelected ? FormatHex(record.Data(), n) : FormatAscii(record.Data(), n);
}

std::string FormatTimeStamp(uint32_t timeStamp) {
    constexpr uint64_t kDayMs = 24ull * 60 * 60 * 1000;
    // Widened before the multiplication, as ten times a large 32-bit stamp would overflow. A stamp
    // of 366123 is 3661230 ms, shown as 01:01:01:230; 8640000 is a full day and shows as
    // 00:00:00:000 again.
    const uint64_t ms = (static_cast<uint64_t>(timeStamp) * 10) % kDayMs;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%03u", static_cast<unsigned>(ms / 3600000),
                  static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                  static_cast<unsigned>(ms % 1000));
    return text;
}

std::string GetCellText(const MonitorRecord& record, int column, int moduleVersion,
                        bool hexSelected) {
    // Checked before the column, so an empty record shows no direction or size "0" either.
    if (record.Size() == 0)
        return {};
    const bool full = moduleVersion >= 3;
    switch (column) {
        case kColumnDirection:
            return MonitorDirectionText(record.Direction());
        case kColumnMode:
            return full ? MonitorModeText(record.Mode()) : "";
        case kColumnSize:
            return std::to_string(record.Size());
        case kColumnTime:
            return full ? FormatTimeStamp(record.TimeStamp()) : "";
        case kColumnData:
            return FormatRecordData(record, hexSelected);
        default:
            return {};
    }
}

}  // namespace velk
