#include "link/block_variants.h"

#include <algorithm>

#include "codec/hex_text.h"
#include "link/block_transfer.h"
#include "link/link_result.h"

namespace velk {

namespace {

// Any other area leaves its two digits out of the cancel form, which makes that request two
// characters shorter.
bool HasAreaChars(int area) {
    switch (area) {
        case kAreaParams232:
        case kAreaFrames232:
        case kAreaParams422:
        case kAreaFrames422:
        case kAreaOsImage:
        case kAreaOsHeader:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<BlockSpan> PlanBlocks(int32_t count, int blockSize) {
    std::vector<BlockSpan> blocks;
    if (count < 1)
        return blocks;
    const int size = std::clamp(blockSize, 1, kMaxBlockData);
    blocks.reserve(static_cast<size_t>(count) / static_cast<size_t>(size) + 1);
    int32_t offset = 0;
    int sequence = 0;
    while (offset < count) {
        const int32_t remaining = count - offset;
        const int32_t length = std::min<int32_t>(remaining, size);
        blocks.push_back({offset, length, remaining > length, sequence});
        offset += length;
        sequence = NextSequence(sequence);
    }
    return blocks;
}

// data must point at this block's first byte: block.offset is not applied here.
void BuildTransmitBlockRequest(PacketBuffer& buffer, uint16_t slot, int area,
                               const BlockSpan& block, const uint8_t* data, bool cancel) {
    if (!cancel) {
        BuildBlockWriteRequest(buffer, slot, area, block.more, block.sequence, data, block.length,
                               false);
        return;
    }
    buffer.Clear();
    buffer.AppendByte(kStx);
    buffer.AppendByte('z');
    buffer.AppendByte(IsParameterArea(area) ? ')' : '*');
    AppendHexByte(buffer, static_cast<uint8_t>(slot & 0xFF));
    if (HasAreaChars(area)) {
        buffer.AppendByte(static_cast<uint8_t>('0' + area / 10));
        buffer.AppendByte(static_cast<uint8_t>('0' + area % 10));
    }
    buffer.AppendByte(block.more ? '1' : '0');
    buffer.AppendByte(block.more ? '1' : '0');
    AppendHexByte(buffer, static_cast<uint8_t>(block.sequence));
    AppendHexByte(buffer, static_cast<uint8_t>(block.length));
    for (int32_t i = 0; i < block.length; ++i)
        AppendHexByte(buffer, data[i]);
    buffer.AppendChecksum();
    buffer.AppendByte(kEtx);
}

int BlockPercent(uint32_t done, uint32_t total) {
    if (total == 0 || done >= total)
        return 100;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

// A null buffer forces capacity 0, so Take never writes through it.
ReplyBlockCollector::ReplyBlockCollector(int area, uint8_t* buffer, int32_t capacity)
    : parameters_(IsParameterArea(area)),
      buffer_(buffer),
      capacity_(buffer ? std::max<int32_t>(capacity, 0) : 0),
      total_(parameters_ ? kBasicParamsTotal : 0) {}

ReplyBlockCollector::Step ReplyBlockCollector::Take(const PacketBuffer& reply, int32_t dataLength) {
    // ACK 'z', four characters (the first two the more flag), the count, the data.
    if (dataLength < 6 || reply.GetLength() < 8)
        return Step::Invalid;
    const int count = HexPairToByte(static_cast<char>(reply[6]), static_cast<char>(reply[7]));
    if (6 + 2 * count > dataLength || 8 + 2 * count > reply.GetLength())
        return Step::Invalid;
    const bool more = HexToByte(static_cast<char>(reply[2]), static_cast<char>(reply[3])) != 0;

    const auto* text = reinterpret_cast<const char*>(reply.Data() + 8);
    for (int i = 0; i < count; ++i) {
        if (stored_ >= capacity_)
            break;  // past the caller's buffer: dropped
        buffer_[stored_++] = HexToByte(text[2 * i], text[2 * i + 1]);
    }
    received_ += static_cast<uint32_t>(count);
    if (first_ && !parameters_)
        total_ = static_cast<uint32_t>(count);
    first_ = false;

    if (!more)
        return Step::Done;
    if (count == 0 || received_ > kMaxReplyBytes)
        return Step::Invalid;
    return Step::More;
}

}  // namespace velk
