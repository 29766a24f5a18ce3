#pragma once

// One request/reply exchange with the PLC's loader port, and the small
// requests that move no data (PLC type, connect, CPU, module version).

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "link/link_result.h"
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
void BuildRequest(AppState& app, std::string_view chars);
// Writes the LinkBuffer to the current port.
void SendRequest(AppState& app);
// Collects one reply into the LinkBuffer (see transaction.cpp for the rules).
LinkResult WaitReply(AppState& app, platform::WindowRef owner, int32_t& dataLength);
// BuildRequest + SendRequest + WaitReply.
LinkResult Exchange(AppState& app, platform::WindowRef owner, std::string_view chars);

LinkResult CheckReply(const PacketBuffer& request, const PacketBuffer& reply);
void ShowLinkResult(AppState& app, LinkResult result, platform::WindowRef owner);
bool ShowNakReason(AppState& app, platform::WindowRef owner, const PacketBuffer& reply);
int GetNakCode(const PacketBuffer& reply);

// The data field of what the buffer holds (bytes 2 up to the checksum), decoded
// with HexToByte into at most maxBytes bytes. Returns the number decoded.
int32_t DecodeReplyData(const PacketBuffer& buffer, uint8_t* out, int32_t maxBytes);

bool CheckPlcType(AppState& app, platform::WindowRef owner);
LinkResult ConnectPlc(AppState& app, platform::WindowRef owner);
bool DisconnectPlc(AppState& app, platform::WindowRef owner);
bool SelectCpu(AppState& app, platform::WindowRef owner, int cpuMode);
int QueryModuleVersion(AppState& app, platform::WindowRef owner, int slot, int report);
bool CheckModuleVersion(AppState& app, platform::WindowRef owner, int slot, uint16_t feature,
                        int report);

// The version text of the last module-version reply in the LinkBuffer ("" when none).
std::string ModuleVersionText(const PacketBuffer& buffer);
// "%02X" of a slot number.
std::string SlotHex(int slot);

}  // namespace velk
