#pragma once

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value 0xFFFF,
// no final XOR. The CRC of the ASCII bytes "123456789" is 0x4B37.

#include <cstddef>
#include <cstdint>

namespace velk {

inline constexpr uint16_t kCrc16ModbusInit = 0xFFFF;

// CRC of n bytes. Continue a running CRC by passing the previous result as crc.
uint16_t Crc16Modbus(const uint8_t* data, size_t n, uint16_t crc = kCrc16ModbusInit);

}  // namespace velk
