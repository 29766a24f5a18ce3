/*
 * Turns accumulated hex text into a record, two characters a byte, with the module version
 * choosing whether the bytes are data alone or the whole record image.
 */
#include "monitor/monitor_record.h"

#include "codec/hex_text.h"

namespace velk {

namespace {

const char* HexText(const PacketBuffer& hex) {
    return reinterpret_cast<const char*>(hex.Data());
}

}  // namespace

bool DecodeDataOnly(const PacketBuffer& hex, MonitorRecord& record) {
    const int32_t n = hex.GetLength() / 2;
    record.SetSize(static_cast<uint16_t>(n));
    if (n >= MonitorRecord::kMaxData)
        return false;
    HexTextToBytes(HexText(hex), record.Data(), n);
    return true;
}

bool DecodeFullRecord(const PacketBuffer& hex, MonitorRecord& record) {
    const int32_t n = hex.GetLength() / 2;
    // A shorter image is accepted; the bytes it does not reach keep the zeros the caller supplied.
    if (n > MonitorRecord::kSize)
        return false;
    HexTextToBytes(HexText(hex), record.bytes.data(), n);
    return true;
}

MonitorRecordDecoder DecoderForVersion(int moduleVersion) {
    return moduleVersion >= 3 ? DecodeFullRecord : DecodeDataOnly;
}

}  // namespace velk
