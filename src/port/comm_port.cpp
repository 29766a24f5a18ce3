/*
 * Closes a port through the virtual ClosePort, reducing a nonzero result to 1.
 */
#include "port/comm_port.h"

namespace velk {

int32_t CCommPort::CloseCom(platform::Shell& shell) {
    if (ClosePort() != 0) {
        shell.Trace("CloseCom out2\n");
        return 1;
    }
    shell.Trace("CloseCom out1\n");
    return 0;
}

}  // namespace velk
