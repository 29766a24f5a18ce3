#pragma once

// Which frame of a document a monitored record is: the record's rendered
// bytes matched against the document's frame layouts.

#include "document/frame_document.h"
#include "frames/frame_matcher.h"
#include "monitor/monitor_record.h"

namespace velk {

// A monitored record: its rendered bytes, and its direction from module
// version 3 on (older modules report none, so every frame is tried).
FrameMatchResult MatchRecord(const FrameLayouts& layouts, const MonitorRecord& record,
                             int moduleVersion);
FrameMatchResult MatchRecord(const Image& document, const MonitorRecord& record, int moduleVersion);

}  // namespace velk
