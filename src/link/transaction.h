#pragma once

// One request/reply exchange with the PLC's loader port, and the small
// requests that move no data (PLC type, connect, CPU, module version). They
// show nothing: online/link_messages turns their results into messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/link_result.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "link/packet_buffer.h"

namespace velk {

// Features gated on the module's major version.
inline constexpr uint16_t kFeatureTimeSetting = 0;
inline constexpr uint16_t kFeatureHighBaud = 1;
inline constexpr uint16_t kFeatureOsDownload = 2;
inline constexpr uint16_t kFeatureNone = 255;

// QueryModuleVersion's result when the exchange failed and was reported.
inline constexpr int kVersionExchangeFailed = 254;

// Whether a failed version exchange is reported (and QueryModuleVersion
// gives kVersionExchangeFailed) or passed over as "no version read".
enum class VersionReport : int { Silent = 0, Shown = 1 };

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
// What a reply that a caller found unacceptable said (ShowNakReason shows it).
RefusalReply RefusalOf(const PacketBuffer& reply);
int GetNakCode(const PacketBuffer& reply);

// The data field of what the buffer holds (bytes 2 up to the checksum), decoded
// with HexToByte into at most maxBytes bytes. Returns the number decoded.
int32_t DecodeReplyData(const PacketBuffer& buffer, uint8_t* out, int32_t maxBytes);

bool CheckPlcType(LinkSession& link, platform::WindowRef owner);
LinkResult ConnectPlc(LinkSession& link, platform::WindowRef owner);
// Done on an acknowledged disconnect; else the exchange's result.
Outcome DisconnectPlc(LinkSession& link, platform::WindowRef owner);
// Done when the reply is ACK 'v'; else a Refused failure with the reply and
// the exchange's result (the PLC's NAK, or no reply at all). A reply that is
// no NAK counts as no answer for the session (onNoAnswer).
Outcome SelectCpu(LinkSession& link, platform::WindowRef owner, int cpuMode);

// The module-version exchange: its result, and the major version read from
// whatever the LinkBuffer then holds (-1 when none is readable).
struct ModuleVersion {
    LinkResult result = LinkResult::Success;
    int major = -1;
};
ModuleVersion ReadModuleVersion(LinkSession& link, platform::WindowRef owner, int slot);

// What the version gate of a feature decides for a module's major version.
enum class VersionGate {
    Pass,                // version 3 or later, or a feature without a gate
    PassAfterNotice,     // an older module: the notice is shown, the operation goes on
    RefusedAfterNotice,  // an older module: the notice is shown, the operation ends
};
VersionGate GateForVersion(int major, uint16_t feature);

// The version text of the last module-version reply in the LinkBuffer ("" when none).
std::string ModuleVersionText(const PacketBuffer& buffer);
// "%02X" of a slot number.
std::string SlotHex(int slot);

}  // namespace velk
