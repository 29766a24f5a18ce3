/*
 * Reads the image without changing it and builds the JSON document: port index, basic parameters,
 * then each defined frame in index order. The small helpers each turn one stored value into JSON,
 * giving a readable name where the code has one and the bare number where it has none, so unusual
 * values still appear. Stored texts pass through a Latin-1 to UTF-8 conversion on their way out.
 */
#include "document/frame_json.h"

#include "document/frame_checks.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/notation.h"

namespace velk {

namespace {

// Indexed by the stored type code, so the order is fixed and must agree with the codes in
// ReadSegment, for example ConstHex at 5. Code 4 has no name and is written as a number.
const char* const kSegmentTypeNames[] = {"None",      "ConstAscii", "ArrayConvert",
                                         "ArrayNone", nullptr,      "ConstHex"};

// JSON strings are UTF-8, so a stored byte such as 0xE9 has to become the two bytes C3 A9.
Json Text(const std::string& bytes) {
    return Json(Latin1ToUtf8(bytes));
}

// Gives one of three forms, all of which ReadComm takes back: null for 0xFFFF, an object with only
// raw, or the four named settings. For example, 0x0115 has a bit set in its high byte and becomes
// {"raw": 277}.
Json CommJson(uint16_t f) {
    if (f == 0xFFFF)
        return Json(nullptr);
    Json comm = Json::object();
    int code = f & 0x0F;
    bool known = false;
    for (const BaudEntry& e : BaudTable)
        known = known || e.code == code;
    // Unknown baud codes must leave here, because the lines below use the decoded selection as an
    // index into BaudTable.
    if ((f & 0xFF00) != 0 || !known) {
        comm["raw"] = Json(static_cast<int>(f));
        return comm;
    }
    CommFormatSelection s = DecodeCommFormat(f);
    comm["baudrate"] = Json(BaudTable[s.baud].text);
    comm["dataBits"] = Json(s.dataBit ? 8 : 7);
    comm["parity"] = Json(kParityEntries[s.parity]);
    comm["stopBits"] = Json(s.stopBit ? 2 : 1);
    return comm;
}

Json DirectionJson(uint16_t d) {
    if (d == 1)
        return Json("Send");
    if (d == 2)
        return Json("Receive");
    return Json(static_cast<int>(d));
}

// k counts from 0 while the written slot counts from 1.
Json SegmentJson(const FrameRecord& r, int k) {
    Json seg = Json::object();
    uint16_t type = r.SegmentTypeCode(k);
    seg["slot"] = Json(k + 1);
    // The range test must come before the lookup, since the type comes straight from the record
    // and may exceed the table.
    const char* name = type < 6 ? kSegmentTypeNames[type] : nullptr;
    seg["type"] = name ? Json(name) : Json(static_cast<int>(type));
    switch (static_cast<SegmentType>(type)) {
        case SegmentType::ConstAscii:
            seg["text"] = Text(r.SegmentText(k));
            break;
        case SegmentType::ConstHex:
            // The stored size is capped at the size of the data field, so a larger number in the
            // record cannot make the formatter read past it.
            seg["hex"] = FormatHexConstant(r.SegmentData(k),
                                           std::min<int>(r.SegmentSize(k), kSegmentDataSize));
            break;
        // Array types land here, and so do codes without a name.
        default:
            seg["name"] = Text(r.SegmentText(k));
            seg["size"] = Json(static_cast<int>(r.SegmentSize(k)));
            break;
    }
    return seg;
}

Json BccJson(const BccSettings& b) {
    Json bcc = Json::object();
    const char* rule = BccRuleButtonText(b.rule);
    bcc["rule"] = rule ? Json(rule) : Json(static_cast<int>(b.rule));
    bcc["dataType"] = b.dataType == 1   ? Json("ASCII")
                      : b.dataType == 2 ? Json("Hex")
                                        : Json(static_cast<int>(b.dataType));
    bcc["range"] = Text(BccRangeText(b.range));
    bcc["mask"] = Json(BccMaskText(b.maskOperator, b.maskValue));
    return bcc;
}

}  // namespace

Json ExportDocument(const Image& image, int32_t portIndex) {
    Json doc = Json::object();
    doc["format"] = Json(kJsonFormat);
    doc["version"] = Json(kJsonVersion);
    doc["portIndex"] = Json(static_cast<int>(portIndex));

    Json basic = Json::object();
    basic["channel"] = Json(static_cast<int>(image.U16(doc::kChannel)));
    basic["station"] = Json(static_cast<int>(image.U8(doc::kStation)));
    basic["monitorEntry"] = Json(static_cast<int>(image.U8(doc::kMonitorEntry)));
    basic["lineType"] = Json(static_cast<int>(image.U16(doc::kLineType)));
    basic["comm"] = CommJson(image.U16(doc::kCommFormat));
    // At most 20 characters mean something, even when the terminator is missing.
    basic["initCommand"] = Text(image.Text(doc::kInitCommand, 21).substr(0, 20));
    basic["responseWait"] = Json(static_cast<int>(image.U8(doc::kResponseWait)));
    basic["delayTime"] = Json(static_cast<int>(image.U8(doc::kDelayTime)));
    basic["charWait"] = Json(static_cast<int>(image.U8(doc::kCharWait)));
    doc["basic"] = std::move(basic);

    Json frames = Json::array();
    // Undefined frames are skipped, so the position in the array is not the frame number; index
    // carries it.
    for (int n = 0; n < kFrameCount; ++n) {
        FrameRecord r = FrameRecord::From(image, n);
        if (!r.IsDefined())
            continue;
        Json f = Json::object();
        f["index"] = Json(n);
        f["name"] = Text(r.Name());
        f["direction"] = DirectionJson(r.Direction());
        f["header"] = Text(HeaderToText(r.Header()));
        Json segments = Json::array();
        // Empty slots are skipped too: segments in slots 1 and 3 give two entries that keep those
        // slot numbers.
        for (int k = 0; k < kSegmentCount; ++k)
            if (r.SegmentTypeCode(k) != 0)
                segments.push_back(SegmentJson(r, k));
        f["segments"] = std::move(segments);
        f["tail"] = Text(TailToText(r.Tail()));
        f["bcc"] = BccJson(r.Bcc());
        f["immediateResponse"] = Text(r.ImmediateResponse());
        frames.push_back(std::move(f));
    }
    doc["frames"] = std::move(frames);
    return doc;
}

}  // namespace velk
