/*
 * Resets block size and lost-line state before opening, even if that fails.
 */
#include "link/link_session.h"

namespace velk {

int32_t LinkSession::OpenPort() {
    linkBlockSize = kOpenLinkBlockSize;
    lineLost = false;
    CCommPort* current = port.GetCurrentPort();
    return current ? current->OpenPort() : 0;
}

}  // namespace velk
