#pragma once

// What the online dialogs remember while the process runs, and the channel
// the online operations use.

#include <cstdint>

#include "document/frame_document.h"

namespace velk {

// Slot, channel and option an online dialog remembers while the process runs.
struct LinkTarget {
    int slot = -1;
    int channel = kChannel232;
    int option = 0;
};

struct OnlineChoices {
    // Each starts as slot 0, channel 232, option 1.
    LinkTarget readTarget{0, kChannel232, 1};
    LinkTarget writeTarget{0, kChannel232, 1};
    LinkTarget verifyTarget{0, kChannel232, 3};  // all
    LinkTarget runStopTarget{0, kChannel232, 1};
    LinkTarget loopbackTarget{0, kChannel232, 1};
    // OS download: only its slot is used.
    LinkTarget osTarget{0, kChannel232, 1};
    // CurrentChannel: set by the panel's channel buttons and the monitor gate.
    int32_t currentChannel = kChannel232;
    // The baud code the panel showed when Write was chosen; -1 before.
    int requestedBaudCode = -1;
    // The Write dialog's slot for its version checks; -1 until a command of it.
    int writeVersionSlot = -1;
};

}  // namespace velk
