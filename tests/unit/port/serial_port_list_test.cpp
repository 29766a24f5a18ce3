/*
 * Points the listing at a temporary folder of plain files laid out like a device folder, so the
 * order and filtering can be checked without hardware.
 */
#include "port/serial_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/core/temp_dir.h"

namespace velk {
namespace {

#ifndef _WIN32  // Windows lists the system's ports, not a folder
TEST(SerialPortListTest, AdaptersThenTheirStableNamesEachByNumber) {
    test::TempDir dev;
    namespace fs = std::filesystem;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS12", "pts", "null"})
        std::ofstream(dev.File(name)).put('x');
    fs::create_directories(dev.path() / "serial" / "by-id");
    std::ofstream(dev.File("serial/by-id/usb-FTDI_FT232R-if00-port0")).put('x');
    const std::string root = dev.path().string();
    // Numbers compare as numbers: 2 comes before 10, where text order would reverse them. The ttyS
    // names, pts and null are left out.
    EXPECT_EQ(ListOtherSerialPorts(root),
              (std::vector<std::string>{root + "/ttyUSB2", root + "/ttyUSB10", root + "/ttyACM0",
                                        root + "/serial/by-id/usb-FTDI_FT232R-if00-port0"}));
    EXPECT_TRUE(ListOtherSerialPorts(dev.File("none")).empty());
}
#endif

}  // namespace
}  // namespace velk
