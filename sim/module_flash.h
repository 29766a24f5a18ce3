#pragma once

// The flash memory and operating modes of a simulated module: the OS image
// (header to area 88, then the image to area 77), the library (information
// block, then its data to area 22), the operation-mode record and the mode
// switch. Requests reach it as block transfers; block_areas.cpp calls the
// hooks below when a write starts, when it completes and when a read of area
// 22 starts.
//
// The module command block (a write to area 11 of 34, 36 or 38 bytes whose
// bytes 0..31 are 0 and byte 32 is 0xF1..0xF4):
//   F1 write operation mode: location, RS-232C mode, RS-422 mode, setting, 0
//   F2 read operation mode (location): the answer is read from area 22
//   F3 library information (kind byte, size low 16 bits): the next write to
//      area 22 is the library
//   F4 flash information (1 library, 2 OS): the answer is read from area 22
// An answer waits for the next read of area 22 (a new command replaces it).
// Its blocks carry a more flag where a frame-image read carries the slot:
// reply characters 2-3 are "01" while blocks follow and "00" on the last.
//
// Refusals, each a NAK on the block that completes the request (the first
// block for a start that is refused):
//   0x02  a malformed command block or record (location above 1, a mode
//         outside the side's codes, a setting above 1, byte 37 not 0)
//   0x02  a mode the module's version does not run: Library Mode on a
//         version-3 module, Modbus on any other (RS-422 checked only with
//         the setting Stand Alone)
//   0x02  OS areas 88/77 on a module of another major version than 3
//   0x02  an OS image without a header before it, a header that is not 6
//         bytes, an image whose length or CRC-16/MODBUS differs from the
//         header's (the module keeps the OS it had; the next download starts
//         with a header again)
//   0x02  library data whose size (low 16 bits) differs from the information
//   0x4B  a mode write while the mode switch is not at 9 (on-line)
// Mode switch positions 0..7 fix the modes; a read answers the fixed modes
// and the position, and the kept record does not change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::sim {

struct ModuleState;
struct Response;

inline constexpr uint8_t kNakNotOnline = 0x4B;
inline constexpr int kModeSwitchOnline = 9;
inline constexpr size_t kFlashReplyMaxBytes = 60;  // one block

struct StoredLibrary {
    uint8_t kindByte = 0;
    std::vector<uint8_t> bytes;
    std::string description;  // bytes 22.. of the library up to the first 0 (at most 42)
};

struct StoredOs {
    std::vector<uint8_t> image;
    uint16_t crc = 0;
};

// What the module holds. Tests read and set these directly
// (PlcSimulator::Module(slot)->flash).
struct ModuleFlash {
    std::optional<StoredLibrary> library;
    std::optional<StoredOs> os;  // nothing until an OS download was kept
    // Location, RS-232C mode, RS-422 mode, channel setting (1 Stand Alone).
    std::array<uint8_t, 4> operationMode{0, 0, 0, 1};
    int modeSwitch = kModeSwitchOnline;

    // Requests in progress.
    std::optional<std::array<uint8_t, 6>> osHeader;           // accepted, its image not yet
    std::optional<std::pair<uint8_t, uint16_t>> libraryInfo;  // kind, size
    std::optional<std::vector<uint8_t>> reply;                // for the next area-22 read

    int osDownloads = 0;  // images kept
    int osRefusals = 0;   // images refused for length or CRC
};

// The major version of a version text ("V3.1" -> 3), -1 without one.
int MajorVersion(std::string_view versionText);

// The OS description a module gives before any download, and after one.
std::string OsDescription(const ModuleState& m);

// The module's bit-by-bit CRC-16/MODBUS (its own, apart from the tool's).
uint16_t ModuleCrc16(const uint8_t* data, size_t n);

// Hooks of the block writes and reads. nullopt: not the module's flash
// business, the block layer goes on as before.
std::optional<Response> StartFlashWrite(ModuleState& m, int area);
std::optional<Response> CommitFlashWrite(ModuleState& m, int area, std::vector<uint8_t>& data);
void CancelFlashWrite(ModuleState& m, int area);
// Bytes a write to the area may gather before it is refused.
size_t FlashWriteLimit(const ModuleState& m, int area, size_t otherwise);
// The waiting answer for a read of the area, taken (a read of area 22 only).
std::optional<std::vector<uint8_t>> TakeFlashReply(ModuleState& m, int area);

}  // namespace velk::sim
