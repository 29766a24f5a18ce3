/*
 * Builds an image from the JSON form of a frame document by filling in the dialogs' fields and
 * running the dialogs' own checks on them. ImportDocument resets the image, reads the top members
 * and basic parameters, and then takes the frames one by one. For each frame, ReadFrameKeys and
 * ReadFrameBcc collect a FrameFields, RunEditorChecks turns it into a record, and the record is
 * stored once its header and tail read back as written. The first refusal ends the import; its
 * text goes through one error string that the readers share.
 */
#include <set>

#include "document/frame_checks.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/json_field_reader.h"
#include "document/notation.h"

namespace velk {

namespace {

// Takes three forms: a missing member leaves the word alone, null stores 0xFFFF, and an object
// holds either "raw" or the named settings. The word is written only after everything in the
// object has been accepted.
bool ReadComm(const Json* comm, Image& image, std::string& error) {
    if (!comm)
        return true;
    if (comm->is_null()) {
        image.SetU16(doc::kCommFormat, 0xFFFF);
        return true;
    }
    JsonFieldReader r(*comm, "basic.comm", error);
    if (!r.ok())
        return false;
    // With "raw" present the named keys are not read at all, and the number is stored as it
    // stands.
    if (FindMember(*comm, "raw")) {
        int64_t raw = 0;
        if (!r.Int("raw", 0, 65535, raw, true) || !r.Done())
            return false;
        image.SetU16(doc::kCommFormat, static_cast<uint16_t>(raw));
        return true;
    }
    // The selection starts from the word in the image, so a key that is left out keeps its present
    // value. A word without a known baud rate falls back to the default format.
    CommFormatSelection s = DecodeCommFormat(image.U16(doc::kCommFormat));
    if (s.baud < 0)
        s = DecodeCommFormat(0x0015);
    std::vector<std::pair<std::string, int>> bauds;
    for (size_t i = 0; i < BaudTable.size(); ++i)
        bauds.emplace_back(BaudTable[i].text, int(i));
    const Json* baud = r.Get("baudrate", false);
    if (baud) {
        // The rate may be a string or an integer, and both are compared as text: 9600 and "9600"
        // select the same entry. Any other JSON type becomes an empty text.
        std::string text = baud->is_string()    ? baud->get_ref<const std::string&>()
                           : JsonInteger(*baud) ? std::to_string(*JsonInteger(*baud))
                                                : "";
        int entry = -1;
        for (const auto& [name, index] : bauds)
            if (name == text)
                entry = index;
        if (entry < 0)
            return r.Fail("\"baudrate\" must be one of the Baudrate list's entries");
        s.baud = entry;
    }
    // The selection holds list positions and JSON holds the real counts: 7 or 8 data bits are
    // positions 0 and 1, and so are 1 or 2 stop bits. They are turned back before encoding.
    int64_t dataBits = s.dataBit ? 8 : 7, stopBits = s.stopBit ? 2 : 1;
    int parity = s.parity;
    if (!r.Int("dataBits", 7, 8, dataBits) || !r.Int("stopBits", 1, 2, stopBits) ||
        !r.Code("parity", {{"None", 0}, {"Odd", 1}, {"Even", 2}}, parity) || !r.Done())
        return false;
    // Code also lets plain numbers through, so the upper bound needs its own test.
    if (parity > 2)
        return r.Fail("\"parity\" must be None, Odd or Even");
    s.dataBit = dataBits == 8 ? 1 : 0;
    s.stopBit = stopBits == 2 ? 1 : 0;
    s.parity = parity;
    image.SetU16(doc::kCommFormat, EncodeCommFormat(s));
    return true;
}

// Loads the present values into locals, lets the reader replace those that are given, and stores
// them at the end. The limits match the field widths, 255 for a byte and 65535 for a word, so the
// narrowing casts lose nothing.
bool ReadBasic(const Json* basic, Image& image, std::string& error) {
    if (!basic)
        return true;
    JsonFieldReader r(*basic, "basic", error);
    int64_t channel = image.U16(doc::kChannel), station = image.U8(doc::kStation),
            monitor = image.U8(doc::kMonitorEntry), lineType = image.U16(doc::kLineType),
            wait = image.U8(doc::kResponseWait), delay = image.U8(doc::kDelayTime),
            charWait = image.U8(doc::kCharWait);
    // The field has 21 bytes, so 20 characters and the terminator just fit.
    std::string init = image.Text(doc::kInitCommand, 21);
    if (!r.Int("channel", 0, 65535, channel) || !r.Int("station", 0, 255, station) ||
        !r.Int("monitorEntry", 0, 255, monitor) || !r.Int("lineType", 0, 65535, lineType) ||
        !r.Text("initCommand", 20, init) || !r.Int("responseWait", 0, 50, wait) ||
        !r.Int("delayTime", 0, 255, delay) || !r.Int("charWait", 0, 255, charWait))
        return false;
    const Json* comm = r.Get("comm", false);
    if (!r.Done())
        return false;
    // Comes after every other key has been accepted and writes only on its own success, so a
    // refused "basic" leaves the image unchanged.
    if (!ReadComm(comm, image, error))
        return false;
    image.SetU16(doc::kChannel, static_cast<uint16_t>(channel));
    image.SetU8(doc::kStation, static_cast<uint8_t>(station));
    image.SetU8(doc::kMonitorEntry, static_cast<uint8_t>(monitor));
    image.SetU16(doc::kLineType, static_cast<uint16_t>(lineType));
    image.SetText(doc::kInitCommand, 21, init);
    image.SetU8(doc::kResponseWait, static_cast<uint8_t>(wait));
    image.SetU8(doc::kDelayTime, static_cast<uint8_t>(delay));
    image.SetU8(doc::kCharWait, static_cast<uint8_t>(charWait));
    return true;
}

// Fills the segment controls of one slot, 1 to 8, which are entries 0 to 7 of the array. Slots
// that the list leaves out stay at NONE.
bool ReadSegment(const Json& j, FrameEditorInput& input, std::set<int>& slots,
                 const std::string& where, std::string& error) {
    // The slot is not known yet, so this reader can name only the list; the second one below names
    // the slot in its refusals.
    JsonFieldReader r(j, where, error);
    int64_t slot = 0;
    if (!r.Int("slot", 1, 8, slot, true))
        return false;
    // insert reports false for a slot already seen. Without this test, the later entry would
    // overwrite fields of the earlier one.
    if (!slots.insert(static_cast<int>(slot)).second)
        return r.Fail("slot " + std::to_string(slot) + " appears twice");
    JsonFieldReader s(j, where + " slot " + std::to_string(slot), error);
    // Marks the key as read for this reader too, so that Done does not take it for an unknown one.
    s.Get("slot", true);
    int type = -1;
    if (!s.Code("type",
                {{"None", 0},
                 {"ConstAscii", 1},
                 {"ConstHex", 5},
                 {"ArrayConvert", 2},
                 {"ArrayNone", 3}},
                type))
        return false;
    // A missing key leaves type at -1. Testing for it here gives a refusal that says so, instead
    // of one about the number -1.
    if (!FindMember(j, "type"))
        return s.Fail("\"type\" is missing");
    SegmentInput& seg = input.segments[slot - 1];
    switch (type) {
        case 0:
            seg.typeList = kTypeListNone;
            break;
        case 1:
            seg.typeList = kTypeListConst;
            // The two options are one choice between buttons, so both are set together; the
            // defaults stand for HEX.
            seg.firstOption = false;
            seg.secondOption = true;
            if (!s.Text("text", kSegmentDataChars, seg.data, true))
                return false;
            break;
        case 5:
            seg.typeList = kTypeListConst;
            seg.firstOption = true;
            seg.secondOption = false;
            if (!s.Text("hex", kSegmentDataChars, seg.data, true))
                return false;
            break;
        case 2:
        case 3: {
            seg.typeList = kTypeListArray;
            seg.firstOption = type == 2;
            seg.secondOption = type == 3;
            // 0 to 999 is what the three-character size field can hold. Whether the size suits the
            // array is decided later by BuildFrameRecord.
            int64_t size = 0;
            if (!s.Text("name", kSegmentDataChars, seg.data, true) ||
                !s.Int("size", 0, 999, size, true))
                return false;
            // Turned back into text, because the checks take the field as a user would have typed
            // it.
            seg.size = std::to_string(size);
            break;
        }
        default:
            return s.Fail("\"type\" " + std::to_string(type) + " cannot be edited");
    }
    return s.Done();
}

// Changes ASCII letters only and does not depend on the locale; accented Latin-1 letters stay as
// they are and so must match exactly.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Import takes a text only as the next export writes it again (names and
// hex digits in either case): any other text would be changed without a word.
bool KeptAsWritten(JsonFieldReader& r, const char* key, const std::string& text,
                   const std::string& kept) {
    // Case alone is no difference: h[1]~t[0] passes against H[1]~T[0].
    if (Upper(text) == Upper(kept))
        return true;
    // The texts are Latin-1 bytes inside the program, while the refusal is UTF-8 like the JSON it
    // quotes.
    return r.Fail(std::string("\"") + key + "\" \"" + Latin1ToUtf8(text) +
                  "\" would be kept as \"" + Latin1ToUtf8(kept) + "\"");
}

// The document's own members: format, version, portIndex, basic, frames.
bool ReadDocument(const Json& doc, Image& image, int64_t& port, const Json*& frames,
                  std::string& error) {
    JsonFieldReader top(doc, "", error);
    if (!top.ok())
        return false;
    std::string format;
    int64_t version = kJsonVersion;
    if (!top.Text("format", 64, format, true))
        return false;
    if (format != kJsonFormat)
        return top.Fail("\"format\" must be \"velk-frame\"");
    // Lower and upper limit are the same, so exactly one version is accepted.
    if (!top.Int("version", kJsonVersion, kJsonVersion, version, true) ||
        !top.Int("portIndex", 0, 15, port))
        return false;
    // The range check above lets 0 to 15 through; this takes out 8 to 14.
    if (!(port <= 7 || port == 15))
        return top.Fail("\"portIndex\" must be 0 to 7 or 15");
    const Json* basic = top.Get("basic", false);
    frames = top.Get("frames", false);
    // Done comes first, so an unknown top member is refused before "basic" changes the image.
    if (!top.Done() || !ReadBasic(basic, image, error))
        return false;
    if (frames && !frames->is_array()) {
        error = "\"frames\" must be an array";
        return false;
    }
    return true;
}

// One frame of "frames" as the user would leave the editor's and the BCC
// dialog's fields.
struct FrameFields {
    int index = 0;
    std::string where;  // "frame 3", for the refusals of its keys
    FrameEditorInput input;
    // The BCC dialog's fields.
    int rule = 0;
    // Rule and data type are kept as int, since a number from the JSON may not fit the byte it
    // ends in; ReadFrameBcc tests it before narrowing.
    int dataType = 0;
    // Kept as text beside the parsed state in input.bcc, because the BCC dialog's checks take the
    // text of its fields.
    std::string range;
    std::string mask;
};

// The members of a frame but its BCC settings; the keys a frame leaves out
// take the values of a new frame.
bool ReadFrameKeys(const Json& f, const Image& image, std::set<int>& indices, FrameFields& out,
                   const Json*& bcc, std::string& error) {
    JsonFieldReader r(f, "frames", error);
    int64_t index = 0;
    if (!r.Int("index", 0, kFrameCount - 1, index, true))
        return false;
    // Each index is taken once, so a frame can never replace one imported earlier.
    if (!indices.insert(static_cast<int>(index)).second)
        return r.Fail("frame index " + std::to_string(index) + " appears twice");
    out.index = static_cast<int>(index);
    out.where = "frame " + std::to_string(index);
    JsonFieldReader fr(f, out.where, error);
    fr.Get("index", true);
    // The record at this index is still that of a new document, because only a frame with the same
    // index could have stored over it.
    const FrameRecord defaults = FrameRecord::From(image, out.index);
    FrameEditorInput& input = out.input;
    int direction = defaults.Direction();
    if (!fr.Text("name", kFrameNameChars, input.name, true) ||
        !fr.Code("direction", {{"Send", 1}, {"Receive", 2}}, direction) ||
        !fr.Text("header", kMaxHeadTailText, input.header) ||
        !fr.Text("tail", kMaxHeadTailText, input.tail) ||
        !fr.Text("immediateResponse", kFrameNameChars, input.immediateResponse))
        return false;
    // Turns the record's direction into the editor's list position: 1 becomes 0, 2 becomes 1, and
    // any other number becomes -1, no selection.
    input.directionSelection = direction == 1 ? 0 : direction == 2 ? 1 : -1;

    const Json* segments = fr.Get("segments", false);
    bcc = fr.Get("bcc", false);
    if (!fr.Done())
        return false;
    if (segments) {
        if (!segments->is_array())
            return fr.Fail("\"segments\" must be an array");
        std::set<int> slots;
        for (const Json& s : *segments)
            if (!ReadSegment(s, input, slots, out.where + " segments", error))
                return false;
    }
    return true;
}

// The BCC settings of a frame, as the BCC dialog's fields; a frame without
// them keeps those of a new frame. Refused: a text the frame would not keep
// as written, and a data type the dialog cannot show.
bool ReadFrameBcc(const Json* bcc, const BccSettings& stored, FrameFields& out,
                  std::string& error) {
    // Starts from the new frame's settings, so each key that is left out keeps its default.
    out.rule = stored.rule;
    out.dataType = stored.dataType;
    out.range = BccRangeText(stored.range);
    out.mask = BccMaskText(stored.maskOperator, stored.maskValue);
    const std::string where = out.where + " bcc";
    if (bcc) {
        JsonFieldReader b(*bcc, where, error);
        std::vector<std::pair<std::string, int>> rules;
        for (int i = 1; i <= 8; ++i)
            rules.emplace_back(BccRuleButtonText(i), i);
        if (!b.Code("rule", rules, out.rule) ||
            !b.Code("dataType", {{"ASCII", 1}, {"Hex", 2}}, out.dataType) ||
            !b.Text("range", kBccFieldChars, out.range) ||
            !b.Text("mask", kBccFieldChars, out.mask) || !b.Done())
            return false;
        // Both end in a byte, where 257 would silently turn into 1.
        if (out.rule > 255 || out.dataType > 255)
            return b.Fail("\"rule\" and \"dataType\" must be below 256");
    }
    // An empty object stands in for missing settings, so the checks below still have a reader to
    // refuse through.
    const Json none = Json::object();
    JsonFieldReader b(bcc ? *bcc : none, where, error);
    uint8_t op = 0, value = 0;
    ParseBccMask(out.mask, op, value);
    // Parses each text and writes it out again; a difference means that part of it was not
    // understood. An empty mask is compared with itself, since it stands for no mask at all.
    if (!KeptAsWritten(b, "range", out.range, BccRangeText(ParseBccRange(out.range))) ||
        !KeptAsWritten(b, "mask", out.mask, out.mask.empty() ? out.mask : BccMaskText(op, value)))
        return false;
    // The dialog stores ASCII or Hex; another number would turn into Hex.
    if (FindBccInTailText(out.input.tail).found && out.dataType != 1 && out.dataType != 2)
        return b.Fail("\"dataType\" must be \"ASCII\" or \"Hex\" when the tail holds [BCC]");

    // Filled in even when the tail holds no [BCC]. The dialog's checks are then skipped, and these
    // values reach BuildFrameRecord directly.
    EditorBccState& state = out.input.bcc;
    state.rule = static_cast<uint8_t>(out.rule);
    state.dataType = static_cast<uint8_t>(out.dataType);
    state.range = ParseBccRange(out.range);
    // An empty mask leaves the operator and value that the state already has.
    if (!out.mask.empty())
        ParseBccMask(out.mask, state.maskOperator, state.maskValue);
    return true;
}

// As the user would: the BCC dialog's OK first (it opens only when the tail
// holds [BCC]), then the segment editor's OK.
Checked<FrameRecord> RunEditorChecks(FrameFields& f) {
    // A refusal here only means that the tail has no [BCC], so the dialog step is skipped and the
    // refusal is not passed on.
    Checked<int> itemsBefore = BccSettingTailItems(f.input.tail);
    if (itemsBefore) {
        // Set before AcceptBccSettings, which receives this state as the current one.
        f.input.bcc.tailItemCount = *itemsBefore;
        BccDialogInput dialog;
        dialog.asciiChecked = f.dataType == 1;
        // A rule without a button becomes 0, the dialog's value for none checked.
        dialog.checkedRule = f.rule >= 1 && f.rule <= 8 ? f.rule : 0;
        dialog.complementSelection = 0;
        dialog.range = f.range;
        dialog.mask = f.mask;
        Checked<EditorBccState> accepted = AcceptBccSettings(f.input.bcc, dialog);
        if (!accepted)
            return accepted.Refused();
        // The accepted state replaces the one read from the JSON, so BuildFrameRecord sees what
        // the dialog would have left.
        f.input.bcc = *accepted;
    }
    return BuildFrameRecord(f.input);
}

// The frame as the frame list shows it, with its name quoted as diff does.
std::string FrameLabel(const FrameFields& f) {
    // Dumping the name as JSON escapes quotes and control characters in it, so the label stays on
    // one line.
    return f.where + " " + DumpJsonCompact(Json(Latin1ToUtf8(f.input.name)));
}

// One member of "frames", checked and stored into image.
bool ImportFrame(const Json& f, Image& image, std::set<int>& indices, ImportResult& result) {
    FrameFields fields;
    const Json* bcc = nullptr;
    // The order matters: ReadFrameKeys sets the index and the bcc pointer that the second call
    // uses, and || skips that call when the first one fails.
    if (!ReadFrameKeys(f, image, indices, fields, bcc, result.error) ||
        !ReadFrameBcc(bcc, FrameRecord::From(image, fields.index).Bcc(), fields, result.error))
        return false;
    Checked<FrameRecord> record = RunEditorChecks(fields);
    if (!record) {
        // Set for refusals of the editor's checks only; an error in a key leaves refusal empty and
        // frame at -1.
        result.refusal = record.Refused();
        result.frame = fields.index;
        result.error = FrameLabel(fields) + ": " + record.Refused().Line();
        return false;
    }
    JsonFieldReader fr(f, fields.where, result.error);
    // Can be tested only now, because it takes the finished record to show what an export would
    // write for the header and tail.
    if (!KeptAsWritten(fr, "header", fields.input.header, HeaderToText(record->Header())) ||
        !KeptAsWritten(fr, "tail", fields.input.tail, TailToText(record->Tail())))
        return false;
    record->StoreTo(image, fields.index);
    return true;
}

}  // namespace

// Frames accepted before a refusal are already stored, so the image is of use only when ok is
// true. Frames that the document does not list stay those of a new document.
ImportResult ImportDocument(const Json& doc, Image& image, int32_t& portIndex) {
    ImportResult result;
    ResetToDefaults(image);
    // A document without "portIndex" therefore sets 0 and does not keep the caller's value.
    int64_t port = 0;
    const Json* frames = nullptr;
    if (!ReadDocument(doc, image, port, frames, result.error))
        return result;
    std::set<int> indices;
    if (frames)
        for (const Json& f : *frames)
            if (!ImportFrame(f, image, indices, result))
                return result;
    // Handed over only after every frame has passed, so a failed import leaves the caller's port
    // alone.
    portIndex = static_cast<int32_t>(port);
    result.ok = true;
    return result;
}

}  // namespace velk
