#include "monitor/monitor_poll.h"

#include <cstring>

#include "codec/hex_text.h"
#include "link/transaction.h"

namespace velk {

namespace {

std::string HexByteText(uint32_t value) {
    const uint16_t hex = ByteToHex(value);
    return {static_cast<char>(hex >> 8), static_cast<char>(hex & 0xFF)};
}

// The fields of a chunk's reply, read only from what the reply holds.
struct Chunk {
    bool last = true;
    const uint8_t* data = nullptr;
    int32_t dataChars = 0;  // 2n, cut to the characters the reply carries
};

Chunk ReadChunk(const PacketBuffer& reply) {
    // Data field: after ACK and echo, up to the two checksum characters.
    const int32_t fieldEnd = reply.GetLength() - 3;
    const char* text = reinterpret_cast<const char*>(reply.Data());
    Chunk chunk;
    if (fieldEnd >= 4)
        chunk.last = HexPairToByte(text[2], text[3]) != kMonitorMoreChunks;
    if (fieldEnd >= 8) {
        int32_t n = HexPairToByte(text[6], text[7]);
        const int32_t carried = (fieldEnd - 8) / 2;
        if (n > carried)
            n = carried;
        chunk.data = reply.Data() + 8;
        chunk.dataChars = 2 * n;
    }
    return chunk;
}

bool IsEndMark(const Chunk& chunk) {
    return chunk.dataChars >= 4 && std::memcmp(chunk.data, "FFFF", 4) == 0;
}

}  // namespace

uint8_t MonitorChannelCode(int channel) {
    return channel == kChannel232 ? kMonitorChannel232 : kMonitorChannel422;
}

std::string MonitorChannelText(uint8_t channelCode) {
    return channelCode == kMonitorChannel232 ? "55" : "66";
}

bool IsIgnoredMonitorNak(int code) {
    return code == 0x02 || code == 0x03 || code == 0x4A || code == 0x4D || code == 0x68;
}

std::string DroppedFramesText(int64_t count) {
    return std::to_string(count) +
           (count == 1 ? " frame was longer than this module version can report and was dropped"
                       : " frames were longer than this module version can report and were "
                         "dropped");
}

PollResult PollMonitor(LinkSession& link, platform::WindowRef owner, const MonitorTarget& target,
                       MonitorRecordStore& store) {
    PollResult result;
    const MonitorRecordDecoder decode = target.decoder ? target.decoder : DecodeDataOnly;
    const std::string head = "z4" + SlotHex(target.slot) + MonitorChannelText(target.channelCode);
    PacketBuffer accumulator(kMonitorAccumulatorSize);
    int chunkIndex = 0;

    for (;;) {
        BuildRequest(link, head + HexByteText(static_cast<uint32_t>(chunkIndex)) +
                               HexByteText(static_cast<uint32_t>(link.linkBlockSize)));
        chunkIndex = (chunkIndex + 1) % kMonitorChunkWrap;
        SendRequest(link);
        int32_t dataLength = 0;
        const LinkResult exchanged = WaitReply(link, owner, dataLength);
        ++result.requests;

        if (exchanged != LinkResult::Success) {
            result.link = exchanged;
            if (exchanged == LinkResult::NakReceived) {
                result.nakCode = GetNakCode(link.linkBuffer);
                // On a later chunk the frame so far is dropped, but the
                // module answered: monitoring goes on.
                if (IsIgnoredMonitorNak(result.nakCode) || result.requests > 1)
                    return result;
            }
            result.outcome = PollOutcome::Failed;
            return result;
        }

        Chunk chunk = ReadChunk(link.linkBuffer);
        // A module that keeps announcing more chunks must not hold the poll
        // for ever: a frame is closed, as on a full accumulator, once the
        // chunk index would wrap.
        if (accumulator.GetLength() + chunk.dataChars + kMonitorAccumulatorReserve >=
                kMonitorAccumulatorSize ||
            (!chunk.last && chunkIndex == 0)) {
            link.shell.Trace(kMonitorBufferTrace);
            chunk.last = true;
        }
        accumulator.AppendBytes(chunk.data, chunk.dataChars);
        if (!chunk.last)
            continue;

        if (IsEndMark(chunk)) {
            result.outcome = PollOutcome::EndedByModule;
            return result;
        }
        MonitorRecord record;
        if (!decode(accumulator, record)) {
            result.dropped = true;
            return result;
        }
        if (!store.Add(record)) {
            result.outcome = PollOutcome::StoreFull;
            return result;
        }
        result.stored = true;
        return result;
    }
}

}  // namespace velk
