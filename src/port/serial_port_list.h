#pragma once

// The serial ports present on this machine beyond COM 1 to COM 8, which the
// "PORT" list offers: USB serial adapters are often COM 10 and up on
// Windows, /dev/ttyUSB0 or /dev/ttyACM0 on Linux.

#include <string>
#include <vector>

namespace velk {

// Windows: the system's list of serial ports (COM9 and up). Linux:
// /dev/ttyUSB*, /dev/ttyACM* and the links of /dev/serial/by-id, in that
// order, each sorted by its number. devRoot stands for /dev (tests).
std::vector<std::string> ListOtherSerialPorts(const std::string& devRoot = "/dev");

}  // namespace velk
