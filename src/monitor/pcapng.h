#pragma once

// Monitor captures as pcapng files, for Wireshark and for replay.
//
// One section: a section header, one interface and one enhanced packet per
// monitored frame, all little-endian.
//   interface  link type 147 (LINKTYPE_USER0, "user data": the frame bytes
//              as the channel sent or received them, with no link header);
//              if_tsresol 2, so a time stamp counts 10 ms as the module's
//              does; if_description "Velk I/F slot S channel C version V"
//              (the module's major version, -1 when none was read).
//   packet     the record's data bytes; the module's time stamp as the
//              packet's; epb_flags direction inbound (received by the
//              channel, direction 0) or outbound (transmitted, 1); a comment
//              "Transmission, mode 3 User defined, 00:00:09:990"; the first
//              packet after a lost line has a second comment, the gap's
//              ("line lost at 21:04:05; reconnected at 21:04:12"). A gap no
//              packet follows is a comment of the section header.
// The reader checks every length before it uses it and tells a file that is
// not a pcapng (or not a monitor capture) from a damaged one.

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/monitor_record.h"
#include "monitor/monitor_record_store.h"

namespace velk {

inline constexpr uint32_t kPcapngLinkTypeUser0 = 147;

// Where the frames were seen.
struct CaptureSource {
    int slot = 0;
    int channel = 232;
    int moduleVersion = -1;
};

// A lost line between two rows: row is the first row after it (the row
// count when none came after), text what the comment says.
struct CaptureGap {
    int32_t row = 0;
    std::string text;

    bool operator==(const CaptureGap&) const = default;
};
// How a gap's comment begins; the reader knows a gap by it.
inline constexpr const char* kCaptureGapPrefix = "line lost at ";

std::vector<uint8_t> BuildPcapng(const MonitorRecordStore& store, const CaptureSource& source,
                                 const std::vector<CaptureGap>& gaps = {});
// Through the safe save: a failure leaves an existing file as it was.
bool WritePcapng(const std::string& path, const MonitorRecordStore& store,
                 const CaptureSource& source, std::string* reason = nullptr,
                 const std::vector<CaptureGap>& gaps = {});

// The message shown when a capture could not be saved; reason as
// WritePcapng gives it.
std::string CaptureWriteFailedText(const std::string& path, const std::string& reason);

enum class CaptureReadStatus { Ok, NotMine, BadFile };

struct CaptureReadResult {
    CaptureReadStatus status = CaptureReadStatus::BadFile;
    std::string error;  // why, for NotMine and BadFile
    CaptureSource source;
    std::vector<MonitorRecord> records;  // size, data, direction, time stamp, mode
    std::vector<CaptureGap> gaps;        // in row order
};

CaptureReadResult ReadPcapng(const uint8_t* bytes, size_t size);
// At most 64 MiB; a longer or unreadable file is a BadFile.
CaptureReadResult ReadPcapngFile(const std::string& path);

}  // namespace velk
