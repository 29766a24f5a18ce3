/*
 * Turns any nonzero ClosePort result into 1, tracing which way it went.
 */
#include "port/comm_port.h"

namespace velk {

int32_t CCommPort::CloseCom(platform::TraceSink& trace) {
    if (ClosePort() != 0) {
        trace.Trace("CloseCom out2\n");
        return 1;
    }
    trace.Trace("CloseCom out1\n");
    return 0;
}

}  // namespace velk
