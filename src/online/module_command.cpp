/*
 * Builds the fixed-layout command blocks for a module's mode and flash operations and extracts the
 * description from a flash information reply. Each factory goes through the private constructor,
 * which sets the size and the sub-command byte, and then fills the parameters from byte 33 on. The
 * finished block owns its bytes, so it can be copied or returned freely.
 */
#include "online/module_command.h"

#include <algorithm>

namespace velk {

// The array starts zero-filled, so the bytes ahead of the sub-command are 0 without being written.
// size must cover the parameters the factory sets, or the last of them would not be sent.
ModuleCommandBlock::ModuleCommandBlock(ModuleSubCommand sub, int32_t size) : size_(size) {
    bytes_[kModuleCommandOffset] = static_cast<uint8_t>(sub);
}

ModuleCommandBlock ModuleCommandBlock::WriteOperationMode(uint8_t location, uint8_t rs232Mode,
                                                          uint8_t rs422Mode,
                                                          uint8_t channelSetting) {
    ModuleCommandBlock block(ModuleSubCommand::WriteOperationMode, 38);
    block.bytes_[33] = location;
    block.bytes_[34] = rs232Mode;
    block.bytes_[35] = rs422Mode;
    block.bytes_[36] = channelSetting;
    block.bytes_[37] = 0;
    return block;
}

ModuleCommandBlock ModuleCommandBlock::ReadOperationMode(uint8_t location) {
    ModuleCommandBlock block(ModuleSubCommand::ReadOperationMode, 34);
    block.bytes_[33] = location;
    return block;
}

ModuleCommandBlock ModuleCommandBlock::WriteLibraryInfo(uint8_t kindByte, size_t fileSize) {
    ModuleCommandBlock block(ModuleSubCommand::WriteLibraryInfo, 36);
    block.bytes_[33] = kindByte;
    // Low byte first. A size of 70000 (0x11170) is sent as 0x70, 0x11, which reads back as 4464.
    block.bytes_[34] = static_cast<uint8_t>(fileSize & 0xFF);
    block.bytes_[35] = static_cast<uint8_t>((fileSize >> 8) & 0xFF);
    return block;
}

ModuleCommandBlock ModuleCommandBlock::ReadFlashInfo(FlashInfoKind kind) {
    ModuleCommandBlock block(ModuleSubCommand::ReadFlashInfo, 34);
    block.bytes_[33] = static_cast<uint8_t>(kind);
    return block;
}

std::string FlashInfoDescription(const FlashInfoBuffer& buffer, int32_t length) {
    // Byte length - 1 is the terminator; the buffer ends the reply in any case.
    const int32_t end = std::min(length, kFlashInfoBufferSize) - 1;
    std::string text;
    // A length of 30 makes end 29, so bytes 22 to 28 are read at most. A zero or negative length
    // puts end below 22 and the loop never runs.
    for (int32_t i = kFlashInfoTextOffset; i < end && buffer[static_cast<size_t>(i)] != 0; ++i)
        text += static_cast<char>(buffer[static_cast<size_t>(i)]);
    return text;
}

}  // namespace velk
