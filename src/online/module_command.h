#pragma once

// The module command block of the flash and mode operations: 34, 36 or 38
// bytes sent as block data to area 11 (with TransmitBlocks). Bytes 0..31 are
// always 0, byte 32 is the sub-command, its parameters follow. The answers to
// the two read sub-commands come back from area 22 (ReceiveReplyBlocks).
//
//   WriteOperationMode 0xF1  38  location, RS-232C mode, RS-422 mode, channel setting, 0
//   ReadOperationMode  0xF2  34  location
//   WriteLibraryInfo   0xF3  36  library kind byte, file size (low 16 bits, LE)
//   ReadFlashInfo      0xF4  34  1 library, 2 operating system
//
// Each use builds a fresh block; nothing is shared between commands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velk {

enum class ModuleSubCommand : uint8_t {
    WriteOperationMode = 0xF1,
    ReadOperationMode = 0xF2,
    WriteLibraryInfo = 0xF3,
    ReadFlashInfo = 0xF4,
};

// What ReadFlashInfo asks for (byte 33).
enum class FlashInfoKind : uint8_t { Library = 1, Os = 2 };

// Areas of the command block and of the module's answers.
inline constexpr int kModuleCommandArea = 11;
inline constexpr int kModuleReplyArea = 22;

inline constexpr size_t kModuleCommandOffset = 32;  // the sub-command byte
inline constexpr size_t kModuleCommandMaxSize = 38;

class ModuleCommandBlock {
  public:
    static ModuleCommandBlock WriteOperationMode(uint8_t location, uint8_t rs232Mode,
                                                 uint8_t rs422Mode, uint8_t channelSetting);
    static ModuleCommandBlock ReadOperationMode(uint8_t location);
    // Only the low 16 bits of fileSize travel.
    static ModuleCommandBlock WriteLibraryInfo(uint8_t kindByte, size_t fileSize);
    static ModuleCommandBlock ReadFlashInfo(FlashInfoKind kind);

    ModuleSubCommand SubCommand() const { return static_cast<ModuleSubCommand>(bytes_[32]); }
    // The block as sent: Size() bytes from Data().
    const uint8_t* Data() const { return bytes_.data(); }
    int32_t Size() const { return size_; }

  private:
    ModuleCommandBlock(ModuleSubCommand sub, int32_t size);
    std::array<uint8_t, kModuleCommandMaxSize> bytes_{};
    int32_t size_ = 0;
};

// The flash information reply: up to kFlashInfoBufferSize bytes in a
// zero-filled buffer; the description begins at byte 22.
inline constexpr int32_t kFlashInfoBufferSize = 100;
inline constexpr int32_t kFlashInfoTextOffset = 22;
using FlashInfoBuffer = std::array<uint8_t, kFlashInfoBufferSize>;

// The description of a flash information reply of the given length (what
// ReceiveReplyBlocks reports): the text from byte 22 up to the first 0, where
// byte length - 1 counts as 0. Only bytes 22 .. min(length, 100) - 2 are read:
// a reply shorter than 23 bytes gives "", one longer than the buffer ends at
// byte 98, and a reply without a terminator ends at its last byte but one.
std::string FlashInfoDescription(const FlashInfoBuffer& buffer, int32_t length);

}  // namespace velk
