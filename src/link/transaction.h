#pragma once

// One request/reply exchange with the PLC's loader port, and the small
// requests that move no data (PLC type, connect, CPU, module version).

#include <cstdint>
#include <string>
#include <string_view>

#include "link/link_result.h"
#include "link/link_session.h"
#include "link/packet_buffer.h"
#include "platform/shell.h"

namespace velk {

// Features gated on the module's major version.
inline constexpr uint16_t kFeatureTimeSetting = 0;
inline constexpr uint16_t kFeatureHighBaud = 1;
inline constexpr uint16_t kFeatureOsDownload = 2;
inline constexpr uint16_t kFeatureNone = 255;

// QueryModuleVersion's result when the exchange failed and was reported.
inline constexpr int kVersionExchangeFailed = 254;

// CPU numbers of SelectCpu.
inline constexpr int kCpuA = 1;
inline constexpr int kCpuB = 2;

// Builds STX, chars, checksum, ETX in the LinkBuffer (cleared first).
void BuildRequest(LinkSession& link, std::string_view chars);
// Writes the LinkBuffer to the current port.
void SendRequest(LinkSession& link);
// Collects one reply into the LinkBuffer (see transaction.cpp for the rules).
LinkResult WaitReply(LinkSession& link, platform::WindowRef owner, int32_t& dataLength);
// BuildRequest + SendRequest + WaitReply.
LinkResult Exchange(LinkSession& link, platform::WindowRef owner, std::string_view chars);

LinkResult CheckReply(const PacketBuffer& request, const PacketBuffer& reply);
void ShowLinkResult(LinkSession& link, LinkResult result, platform::WindowRef owner);
bool ShowNakReason(LinkSession& link, platform::WindowRef owner, const PacketBuffer& reply);
int GetNakCode(const PacketBuffer& reply);

// The data field of what the buffer holds (bytes 2 up to the checksum), decoded
// with HexToByte into at most maxBytes bytes. Returns the number decoded.
int32_t DecodeReplyData(const PacketBuffer& buffer, uint8_t* out, int32_t maxBytes);

bool CheckPlcType(LinkSession& link, platform::WindowRef owner);
LinkResult ConnectPlc(LinkSession& link, platform::WindowRef owner);
bool DisconnectPlc(LinkSession& link, platform::WindowRef owner);
bool SelectCpu(LinkSession& link, platform::WindowRef owner, int cpuMode);
int QueryModuleVersion(LinkSession& link, platform::WindowRef owner, int slot, int report);
// channel picks the high-baud message (the channel online operations use).
bool CheckModuleVersion(LinkSession& link, platform::WindowRef owner, int slot, uint16_t feature,
                        int report, int channel);

// The version text of the last module-version reply in the LinkBuffer ("" when none).
std::string ModuleVersionText(const PacketBuffer& buffer);
// "%02X" of a slot number.
std::string SlotHex(int slot);

}  // namespace velk
