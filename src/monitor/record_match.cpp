/*
 * Matches a record's rendered bytes against frame layouts, narrowed by direction where the module
 * reports one.
 */
#include "monitor/record_match.h"

namespace velk {

namespace {

MatchDirection DirectionOf(const MonitorRecord& record, int moduleVersion) {
    // Here the direction field is an unfilled 0, which would otherwise pass for received.
    if (moduleVersion < 3)
        return MatchDirection::Any;
    return record.Direction() == 1   ? MatchDirection::Transmitted
           : record.Direction() == 0 ? MatchDirection::Received
                                     : MatchDirection::Any;
}

}  // namespace

FrameMatchResult MatchRecord(const FrameLayouts& layouts, const MonitorRecord& record,
                             int moduleVersion) {
    return layouts.Match(record.Data(), record.RenderedLength(),
                         DirectionOf(record, moduleVersion));
}

FrameMatchResult MatchRecord(const Image& document, const MonitorRecord& record,
                             int moduleVersion) {
    // Builds the layouts anew on each call; for many records, build them once and use the other
    // overload.
    return MatchRecord(FrameLayouts(document), record, moduleVersion);
}

}  // namespace velk
