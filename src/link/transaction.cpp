#include "link/transaction.h"

#include <cstdio>
#include <cstring>

#include "codec/hex_text.h"

namespace velk {

namespace {

// Reply data field: bytes 2 up to (not including) the two checksum characters.
int32_t DataFieldLength(const PacketBuffer& buffer) {
    int32_t end = buffer.GetLength() - 3;
    return end > 2 ? end - 2 : 0;
}

// One "%d" of "V%d.%d": blanks, a sign, digits. Clamped instead of
// overflowing, since the text comes from the module.
bool ReadVersionNumber(const std::string& text, size_t& at, int& value) {
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    size_t digits = 0;
    long long n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (n < 1000000000LL)
            n = n * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (n > 1000000000LL)
        n = 1000000000LL;
    value = static_cast<int>(negative ? -n : n);
    return true;
}

}  // namespace

std::string SlotHex(int slot) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(slot) & 0xFF);
    return text;
}

void BuildRequest(LinkSession& link, std::string_view chars) {
    PacketBuffer& b = link.linkBuffer;
    b.Clear();
    b.AppendByte(kStx);
    b.AppendBytes(reinterpret_cast<const uint8_t*>(chars.data()),
                  static_cast<int32_t>(chars.size()));
    b.AppendChecksum();
    b.AppendByte(kEtx);
}

namespace {

// How long a request waits for the reply of an unawaited request before it
// goes out anyway.
constexpr int64_t kUnawaitedReplyWaitMs = 1000;

// Bytes that wait before a request is sent are no reply to it: the reply to a
// cancel request, or one that came after its time-out. Left on the line they
// would be taken for the next reply, and every exchange after it would run one
// reply behind. After an exchange that got its reply nothing is looked for.
void DiscardStaleInput(LinkSession& link, CCommPort& port) {
    if (link.unawaitedReplies == 0 && !link.lastReplyMissing)
        return;
    uint8_t scratch[kLinkBufferCapacity];
    int32_t errorFlag = 0;
    const int64_t start = link.clock.NowMs();
    while (link.clock.NowMs() - start <= kUnawaitedReplyWaitMs) {
        const int32_t n = port.ReadData(scratch, kLinkBufferCapacity, &errorFlag, 0);
        if (n > 0) {
            if (scratch[n - 1] == kEot && link.unawaitedReplies > 0)
                --link.unawaitedReplies;
            continue;
        }
        if (link.unawaitedReplies == 0)
            return;
        if (!port.WaitForBytes(1))
            link.clock.SleepMs(1);
    }
    link.unawaitedReplies = 0;  // the module never answered; do not wait again
}

}  // namespace

void SendRequest(LinkSession& link) {
    if (CCommPort* port = link.port.GetCurrentPort()) {
        DiscardStaleInput(link, *port);
        port->SendData(link.linkBuffer.Data(), link.linkBuffer.GetLength(), 0);
    }
}

// Collects chunks until one ends with EOT. A reply that would pass the
// collector's capacity is overlong: the rest is read and dropped until a chunk
// ends with EOT (so the next exchange starts in step) or the time runs out, and
// the result is NoEot with the LinkBuffer still holding the request.
LinkResult WaitReply(LinkSession& link, platform::WindowRef owner, int32_t& dataLength) {
    PacketBuffer collector(kLinkBufferCapacity);
    uint8_t scratch[kLinkBufferCapacity];
    int32_t errorFlag = 0;
    bool overflow = false;
    dataLength = 0;
    const int64_t start = link.clock.NowMs();

    for (;;) {
        CCommPort* port = link.port.GetCurrentPort();
        // A port that can wait is asked to first: a read right after the request
        // would only find nothing. One wait for the rest of the time instead of a
        // wake-up every millisecond; it ends with the first bytes.
        const int64_t left = kReplyTimeoutMs - (link.clock.NowMs() - start) + 1;
        const bool waited = port && left > 0 && port->WaitForBytes(static_cast<int>(left));
        int32_t n = port ? port->ReadData(scratch, kLinkBufferCapacity, &errorFlag, 0) : 0;
        if (n > kLinkBufferCapacity)
            n = kLinkBufferCapacity;
        if (n > 0) {
            if (scratch[0] != 0x00 && !overflow) {
                int32_t before = collector.GetLength();
                if (collector.AppendBytes(scratch, n) == before)
                    overflow = true;
            }
            if (scratch[n - 1] == kEot) {
                link.lastReplyMissing = false;
                if (overflow)
                    return LinkResult::NoEot;
                LinkResult result = CheckReply(link.linkBuffer, collector);
                link.linkBuffer.CopyFrom(collector);
                if (result == LinkResult::Success)
                    dataLength = collector.GetLength() - 5;
                return result;
            }
        }
        // A line that hung up gives no reply: no use waiting out the limit.
        if (n <= 0 && errorFlag == kLineGone) {
            link.lineLost = true;
            link.lastReplyMissing = false;
            link.NoAnswer(owner);
            return overflow ? LinkResult::NoEot : LinkResult::NoResponse;
        }
        if (link.clock.NowMs() - start <= kReplyTimeoutMs) {
            if (!waited && n == 0)
                link.clock.SleepMs(1);
            continue;
        }
        link.lastReplyMissing = true;
        link.NoAnswer(owner);
        return overflow ? LinkResult::NoEot : LinkResult::NoResponse;
    }
}

LinkResult Exchange(LinkSession& link, platform::WindowRef owner, std::string_view chars) {
    BuildRequest(link, chars);
    SendRequest(link);
    int32_t dataLength = 0;
    return WaitReply(link, owner, dataLength);
}

LinkResult CheckReply(const PacketBuffer& request, const PacketBuffer& reply) {
    const int32_t n = reply.GetLength();
    if (n == 0)
        return LinkResult::NoEot;
    if (reply[0] == kNak)
        return LinkResult::NakReceived;
    // Too short for a first byte, an echo, two checksum characters and the EOT:
    // a 4-byte reply would pass with its echo read as checksum and a data
    // length of -1.
    if (n < 5)
        return LinkResult::BadChecksum;

    const uint8_t computed = LinkChecksum(reply.Data(), n - 3);
    const uint8_t received =
        HexToByte(static_cast<char>(reply[n - 3]), static_cast<char>(reply[n - 2]));
    // The peer may sum from after the ACK or include it.
    if (received != computed && received != static_cast<uint8_t>(computed + reply[0]))
        return LinkResult::BadChecksum;
    if (reply[0] != kAck)
        return LinkResult::UnknownResponse;
    if (reply[n - 1] != kEot)
        return LinkResult::NoEot;
    if (request.GetLength() < 2 || reply[1] != request[1])
        return LinkResult::WrongCommand;
    return LinkResult::Success;
}

RefusalReply RefusalOf(const PacketBuffer& reply) {
    RefusalReply r;
    if (reply.GetLength() == 0 || reply[0] != kNak)
        return r;
    r.nak = true;
    if (reply.GetLength() >= 3)
        r.code = HexToByte(static_cast<char>(reply[1]), static_cast<char>(reply[2]));
    r.eotAtFive = reply.GetLength() > 5 && reply[5] == kEot;
    return r;
}

int GetNakCode(const PacketBuffer& reply) {
    if (reply.GetLength() > 2 && reply[0] == kNak)
        return HexPairToByte(static_cast<char>(reply[1]), static_cast<char>(reply[2]));
    return 0;
}

int32_t DecodeReplyData(const PacketBuffer& buffer, uint8_t* out, int32_t maxBytes) {
    int32_t pairs = DataFieldLength(buffer) / 2;
    if (pairs > maxBytes)
        pairs = maxBytes;
    if (pairs <= 0)
        return 0;
    HexTextToBytes(reinterpret_cast<const char*>(buffer.Data() + 2), out, pairs);
    return pairs;
}

bool CheckPlcType(LinkSession& link, platform::WindowRef owner) {
    Exchange(link, owner, "j");
    uint8_t bytes[16] = {};
    DecodeReplyData(link.linkBuffer, bytes, 16);
    return MakeWord(bytes[0], bytes[1]) < 0xA001;
}

LinkResult ConnectPlc(LinkSession& link, platform::WindowRef owner) {
    if (!CheckPlcType(link, owner))
        return LinkResult::UnsupportedPlc;
    return Exchange(link, owner, "yCFF");
}

Outcome DisconnectPlc(LinkSession& link, platform::WindowRef owner) {
    const LinkResult result = Exchange(link, owner, "yDFF");
    if (result == LinkResult::Success)
        return Outcome::Done();
    return Outcome::Failed(result).During(LinkStep::Disconnect);
}

Outcome SelectCpu(LinkSession& link, platform::WindowRef owner, int cpuMode) {
    const LinkResult result = Exchange(link, owner, cpuMode == kCpuB ? "v1" : "v0");
    const PacketBuffer& reply = link.linkBuffer;
    if (reply.GetLength() >= 2 && reply[0] == kAck && reply[1] == 'v')
        return Outcome::Done();
    Outcome refused = Outcome::Failed(LinkFault::Refused, result);
    refused.reply = RefusalOf(reply);
    refused.step = LinkStep::SelectCpu;
    if (!refused.reply.nak)
        link.NoAnswer(owner);
    return refused;
}

std::string ModuleVersionText(const PacketBuffer& buffer) {
    uint8_t bytes[kLinkBufferCapacity] = {};
    int32_t n = DecodeReplyData(buffer, bytes, kLinkBufferCapacity);
    const auto* begin = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(n));
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes)
                         : static_cast<size_t>(n);
    return std::string(begin, length);
}

ModuleVersion ReadModuleVersion(LinkSession& link, platform::WindowRef owner, int slot) {
    ModuleVersion version;
    version.result = Exchange(link, owner, "rs" + SlotHex(slot) + "04000C");
    // Read also after a failed exchange: the LinkBuffer then holds the request.
    std::string text = ModuleVersionText(link.linkBuffer);
    size_t v = text.find('V');
    if (v == std::string::npos)
        return version;
    size_t at = v + 1;
    int major = 0, minor = 0;
    if (!ReadVersionNumber(text, at, major) || at >= text.size() || text[at] != '.')
        return version;
    ++at;
    if (!ReadVersionNumber(text, at, minor))
        return version;
    version.major = major;
    return version;
}

VersionGate GateForVersion(int major, uint16_t feature) {
    if (major >= 3)
        return VersionGate::Pass;
    switch (feature) {
        case kFeatureTimeSetting:
            return VersionGate::PassAfterNotice;
        case kFeatureHighBaud:
        case kFeatureOsDownload:
            return VersionGate::RefusedAfterNotice;
        default:
            return VersionGate::Pass;
    }
}

}  // namespace velk
