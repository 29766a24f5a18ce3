#pragma once

// Online Change Mode on the link: the operation-mode record written to a
// module and read back from it (the rules of the dialog are change_mode.h's).

#include <cstdint>

#include "link/link_session.h"
#include "link/outcome.h"
#include "online/change_mode.h"
#include "platform/shell.h"

namespace velk {

// WriteOperationMode with the progress window. Success shows "Transmiting
// operation mode ended."; a failure its LinkResult; a cancel nothing.
Outcome WriteOperationMode(LinkSession& link, platform::WindowRef owner, int slot,
                           const OperationModeRecord& record);

struct ModeRead {
    OperationModeRecord record;  // the location asked for, the modes with the switch table applied
    int modeSwitch = 0;
};

// ReadOperationMode, then the 4-byte answer. A failure shows its LinkResult
// (a short answer counts as UnknownResponse); a cancel nothing. The
// completion message ("Receiving operation mode ended.") is the caller's,
// after it showed the record.
Outcome ReadOperationMode(LinkSession& link, platform::WindowRef owner, int slot, uint8_t location,
                          ModeRead& read);

}  // namespace velk
