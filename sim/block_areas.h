#pragma once

// Block transfers of the simulated module: writes and reads of the basic
// parameters (areas 11/33) and frame images (22/44) in blocks, their
// sequence numbers and cancel forms.
//
// Write  'z' '2' slot area more seq len data...     ACK, no data
// Cancel 'z' '4' '1'|'2' slot area more seq len ... ACK; the transfer is dropped
// Read   'z' '4' slot area seq size                 ACK, slot area count data...
// Cancel 'z' ')'|'*' slot area seq size             ACK; the read is dropped
// Cancel 'z' ')'|'*' slot area more seq len data... ACK; the write is dropped
//
// A write is kept only when its last block (more "00") arrives; a block out of
// sequence is refused with NAK 0x02. The module's flash and modes (command
// blocks to area 11, library data to 22, OS header 88 and image 77, answers
// read from 22) are sim/module_flash.h's; writes to any other area are
// accepted and kept in ModuleState::transfers under "area NN".

#include <cstdint>
#include <vector>

#include "sim/plc_simulator.h"

namespace velk::sim {

// Registers "z2" and "z4" (and the read cancels) on the simulator.
void RegisterBlockAreas(PlcSimulator& plc);

// What a fresh module gives for a frame image it was never written: no frames.
std::vector<uint8_t> EmptyFrameImage();

// What the oversized-image fault gives: a length word of 0xFFFF and more
// bytes than a channel document holds.
std::vector<uint8_t> OversizedFrameImage();

}  // namespace velk::sim
