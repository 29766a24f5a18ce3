/*
 * Turns a document image into a JSON tree, builds an image back from such a tree, and lists the
 * differences between two trees. Export reads the image and skips undefined frames. Import resets
 * the image to defaults, then reads the tree through Reader objects that share one error string,
 * so the first failure stops the work. It passes frames through the same dialog and record checks
 * as the editor before storing them. The image is changed along the way, so after a failed import
 * it may hold defaults and some frames. The diff works on JSON alone and needs no image.
 */
#include "document/frame_json.h"

#include <map>
#include <set>

#include "document/frame_checks.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/notation.h"

namespace velk {

namespace {

constexpr const char* kFormat = "velk-frame";
constexpr int kVersion = 1;

// Indexed by the stored type code. The null at 4 marks a code without a name, which is exported as
// a number. Import repeats these names with their codes, so the two lists must stay in step.
const char* const kSegmentTypeNames[] = {"None",      "ConstAscii", "ArrayConvert",
                                         "ArrayNone", nullptr,      "ConstHex"};

// Document texts are Latin-1 bytes while JSON strings are UTF-8, so exported document text is
// converted here. Reader::Text does the reverse on import.
Json Text(const std::string& bytes) {
    return Json(Latin1ToUtf8(bytes));
}

// Gives the format word one of three shapes: null for 0xFFFF, named members when the word can be
// decoded, and otherwise a raw number. ReadComm accepts the same three.
Json CommJson(uint16_t f) {
    if (f == 0xFFFF)
        return Json(nullptr);
    Json comm = Json::object();
    int code = f & 0x0F;
    bool known = false;
    for (const BaudEntry& e : BaudTable)
        known = known || e.code == code;
    // A set high byte or a baud code outside the table cannot be shown by the named members, so
    // the whole word is kept as a number. For example, 0x0115 has a high byte of 1 and is exported
    // as raw 277, which import writes back unchanged.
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

Json SegmentJson(const FrameRecord& r, int k) {
    Json seg = Json::object();
    uint16_t type = r.SegmentTypeCode(k);
    // Slots count from 1 in JSON and from 0 in the record. The number is needed because empty
    // segments are left out: a frame using the first and fourth slots exports two entries, with
    // slots 1 and 4.
    seg["slot"] = Json(k + 1);
    // The range test must come before the lookup, as the type is a stored 16-bit value that can
    // lie past the six names.
    const char* name = type < 6 ? kSegmentTypeNames[type] : nullptr;
    seg["type"] = name ? Json(name) : Json(static_cast<int>(type));
    switch (static_cast<SegmentType>(type)) {
        case SegmentType::ConstAscii:
            seg["text"] = Text(r.SegmentText(k));
            break;
        case SegmentType::ConstHex:
            // The stored size is capped at the size of the data field, so a larger value in the
            // image cannot make the formatter read past the segment's data.
            seg["hex"] = FormatHexConstant(r.SegmentData(k),
                                           std::min<int>(r.SegmentSize(k), kSegmentDataSize));
            break;
        // Both array types land here, and so do unknown codes, which still show their text and
        // size. Import refuses those codes.
        default:
            seg["name"] = Text(r.SegmentText(k));
            seg["size"] = Json(static_cast<int>(r.SegmentSize(k)));
            break;
    }
    return seg;
}

Json BccJson(const BccSettings& b) {
    Json bcc = Json::object();
    // A rule without a button text is exported as its number. Import takes either form, so an
    // unusual rule survives as long as it fits a byte.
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
    doc["format"] = Json(kFormat);
    doc["version"] = Json(kVersion);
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
    for (int n = 0; n < kFrameCount; ++n) {
        FrameRecord r = FrameRecord::From(image, n);
        // Undefined records are skipped, and index carries the position of the others. A missing
        // index on import therefore means that the frame keeps its default record.
        if (!r.IsDefined())
            continue;
        Json f = Json::object();
        f["index"] = Json(n);
        f["name"] = Text(r.Name());
        f["direction"] = DirectionJson(r.Direction());
        f["header"] = Text(HeaderToText(r.Header()));
        Json segments = Json::array();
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

// ---------------------------------------------------------------------------
// Import

namespace {

// Reads the fields of one JSON object, refusing unknown keys and wrong types.
class Reader {
  public:
    // Holds references to the object and to the error string, so both must outlive the reader. A
    // value that is not an object fails at once, and the later getters then find nothing and
    // report failure.
    Reader(const Json& obj, std::string where, std::string& error)
        : obj_(obj), where_(std::move(where)), error_(error) {
        if (!obj.is_object())
            Fail("must be an object");
    }

    // Looks at the shared string, not at this reader's own history: once one reader has failed,
    // the others on the same string are no longer ok either.
    bool ok() const { return error_.empty(); }

    // Keeps the first message, since later ones are often consequences of it. The result is false
    // in either case, so callers can return the call directly. With where_ set to basic.comm the
    // message begins with "basic.comm: "; with an empty where_ there is no prefix.
    bool Fail(const std::string& what) {
        if (error_.empty())
            error_ = where_ + (where_.empty() ? "" : ": ") + what;
        return false;
    }

    const Json* Get(const char* key, bool required) {
        // The key counts as known from here on, even when it is absent. Done depends on this, so
        // optional keys must be asked for before Done is called.
        used_.insert(key);
        if (!obj_.is_object())
            return nullptr;
        const Json* v = FindMember(obj_, key);
        if (!v && required)
            Fail(std::string("\"") + key + "\" is missing");
        return v;
    }

    // An integer within [low, high]; absent keeps value.
    bool Int(const char* key, int64_t low, int64_t high, int64_t& value, bool required = false) {
        const Json* v = Get(key, required);
        // An absent optional key succeeds and leaves value alone, so callers preset it with the
        // default. When a required key is missing, Get has just set the error and ok gives false.
        if (!v)
            return ok();
        std::optional<int64_t> i = JsonInteger(*v);
        if (!i || *i < low || *i > high)
            return Fail(std::string("\"") + key + "\" must be a whole number from " +
                        std::to_string(low) + " to " + std::to_string(high));
        value = *i;
        return true;
    }

    // A text of at most maxChars Latin-1 characters, returned as bytes.
    bool Text(const char* key, size_t maxChars, std::string& value, bool required = false) {
        const Json* v = Get(key, required);
        if (!v)
            return ok();
        if (!v->is_string())
            return Fail(std::string("\"") + key + "\" must be a string");
        bool lossy = false;
        std::string bytes = Utf8ToLatin1(v->get_ref<const std::string&>(), &lossy);
        if (lossy)
            return Fail(std::string("\"") + key + "\" holds a character beyond Latin-1");
        // The document's texts end at a 0 byte: what followed would be lost.
        if (bytes.find('\0') != std::string::npos)
            return Fail(std::string("\"") + key + "\" holds the character U+0000");
        // After the conversion one character is one byte, so the byte count is the character count
        // that the limit refers to.
        if (bytes.size() > maxChars)
            return Fail(std::string("\"") + key + "\" takes at most " + std::to_string(maxChars) +
                        " characters");
        value = bytes;
        return true;
    }

    // A name from names (index = code) or a whole number 0..255.
    bool Code(const char* key, const std::vector<std::pair<std::string, int>>& names, int& value) {
        const Json* v = Get(key, false);
        if (!v)
            return ok();
        if (v->is_string()) {
            for (const auto& [name, code] : names) {
                if (v->get_ref<const std::string&>() == name) {
                    value = code;
                    return true;
                }
            }
            std::string list;
            for (const auto& [name, code] : names)
                list += (list.empty() ? "" : ", ") + name;
            return Fail(std::string("\"") + key + "\" must be one of " + list + " or a number");
        }
        int64_t i = 0;
        // Numbers up to 65535 pass, whatever the list of names holds. Callers that need a smaller
        // range must test the result themselves, as is done for parity and for the BCC codes.
        if (!Int(key, 0, 65535, i))
            return false;
        value = static_cast<int>(i);
        return true;
    }

    // Call this last: it refuses members that were not asked for through this reader. A misspelt
    // optional key is thus reported instead of silently leaving the default in place.
    bool Done() {
        if (!ok() || !obj_.is_object())
            return false;
        for (const auto& [k, v] : obj_.items())
            if (!used_.count(k))
                return Fail("unknown key \"" + k + "\"");
        return true;
    }

  private:
    const Json& obj_;
    std::string where_;
    std::string& error_;
    std::set<std::string> used_;
};

bool ReadComm(const Json* comm, Image& image, std::string& error) {
    if (!comm)
        return true;
    // The counterpart of the null that export writes for 0xFFFF. It differs from leaving comm out,
    // which keeps the word already in the image.
    if (comm->is_null()) {
        image.SetU16(doc::kCommFormat, 0xFFFF);
        return true;
    }
    Reader r(*comm, "basic.comm", error);
    if (!r.ok())
        return false;
    // Raw stands alone: no other key is asked for before Done, so adding baudrate or parity next
    // to it is refused as an unknown key.
    if (FindMember(*comm, "raw")) {
        int64_t raw = 0;
        if (!r.Int("raw", 0, 65535, raw, true) || !r.Done())
            return false;
        image.SetU16(doc::kCommFormat, static_cast<uint16_t>(raw));
        return true;
    }
    // Starting from the word in the image lets members that are left out keep their values. If its
    // baud has no list entry, 0x0015 serves as the starting point instead.
    CommFormatSelection s = DecodeCommFormat(image.U16(doc::kCommFormat));
    if (s.baud < 0)
        s = DecodeCommFormat(0x0015);
    std::vector<std::pair<std::string, int>> bauds;
    for (size_t i = 0; i < BaudTable.size(); ++i)
        bauds.emplace_back(BaudTable[i].text, int(i));
    const Json* baud = r.Get("baudrate", false);
    if (baud) {
        // The list's entries are texts, so a whole number is turned into text before the search:
        // 9600 and "9600" are looked up alike.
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
    int64_t dataBits = s.dataBit ? 8 : 7, stopBits = s.stopBit ? 2 : 1;
    int parity = s.parity;
    if (!r.Int("dataBits", 7, 8, dataBits) || !r.Int("stopBits", 1, 2, stopBits) ||
        !r.Code("parity", {{"None", 0}, {"Odd", 1}, {"Even", 2}}, parity) || !r.Done())
        return false;
    // Code also takes plain numbers, so a parity of 3 or more gets this far and must be stopped
    // before it is encoded.
    if (parity > 2)
        return r.Fail("\"parity\" must be None, Odd or Even");
    s.dataBit = dataBits == 8 ? 1 : 0;
    s.stopBit = stopBits == 2 ? 1 : 0;
    s.parity = parity;
    image.SetU16(doc::kCommFormat, EncodeCommFormat(s));
    return true;
}

bool ReadBasic(const Json* basic, Image& image, std::string& error) {
    if (!basic)
        return true;
    Reader r(*basic, "basic", error);
    // The current image values are loaded first, so an absent key writes back what was there. The
    // limits below keep the narrowing casts at the end lossless; responseWait stops at 50 although
    // it is stored in a byte.
    int64_t channel = image.U16(doc::kChannel), station = image.U8(doc::kStation),
            monitor = image.U8(doc::kMonitorEntry), lineType = image.U16(doc::kLineType),
            wait = image.U8(doc::kResponseWait), delay = image.U8(doc::kDelayTime),
            charWait = image.U8(doc::kCharWait);
    std::string init = image.Text(doc::kInitCommand, 21);
    if (!r.Int("channel", 0, 65535, channel) || !r.Int("station", 0, 255, station) ||
        !r.Int("monitorEntry", 0, 255, monitor) || !r.Int("lineType", 0, 65535, lineType) ||
        !r.Text("initCommand", 20, init) || !r.Int("responseWait", 0, 50, wait) ||
        !r.Int("delayTime", 0, 255, delay) || !r.Int("charWait", 0, 255, charWait))
        return false;
    const Json* comm = r.Get("comm", false);
    if (!r.Done())
        return false;
    // ReadComm writes the format word itself, so it runs after the other members have passed.
    // Nothing after it can fail, which means a refused basic object leaves the image's basic
    // fields untouched.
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

// Translates one JSON segment into the state of the editor's controls, not into record bytes.
// BuildFrameRecord later checks and encodes that state. slots collects the numbers already used in
// the same frame.
bool ReadSegment(const Json& j, FrameEditorInput& input, std::set<int>& slots,
                 const std::string& where, std::string& error) {
    Reader r(j, where, error);
    int64_t slot = 0;
    if (!r.Int("slot", 1, 8, slot, true))
        return false;
    if (!slots.insert(static_cast<int>(slot)).second)
        return r.Fail("slot " + std::to_string(slot) + " appears twice");
    // A second reader on the same object, so that messages can name the slot now that it is known.
    // It has its own set of used keys, so slot must be asked for again or Done would call it
    // unknown.
    Reader s(j, where + " slot " + std::to_string(slot), error);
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
    // Code accepts an absent key and would leave type at -1, so absence is tested here to give a
    // clearer message than the one for a code that cannot be edited.
    if (!FindMember(j, "type"))
        return s.Fail("\"type\" is missing");
    SegmentInput& seg = input.segments[slot - 1];
    switch (type) {
        case 0:
            seg.typeList = kTypeListNone;
            break;
        case 1:
            seg.typeList = kTypeListConst;
            // The two options are an exclusive pair whose meaning depends on the list entry: for
            // constants the first is hex and the second ASCII, for arrays the first is
            // ArrayConvert and the second ArrayNone.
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
            int64_t size = 0;
            if (!s.Text("name", kSegmentDataChars, seg.data, true) ||
                !s.Int("size", 0, 999, size, true))
                return false;
            seg.size = std::to_string(size);
            break;
        }
        default:
            return s.Fail("\"type\" " + std::to_string(type) + " cannot be edited");
    }
    // Keys were asked for according to the type, so a member of another type is refused: size on a
    // ConstAscii segment, for instance, is an unknown key.
    return s.Done();
}

// Changes a to z only and leaves accented Latin-1 letters as they are, so those must match exactly
// in KeptAsWritten.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Import takes a text only as the next export writes it again (names and
// hex digits in either case): any other text would be changed without a word.
bool KeptAsWritten(Reader& r, const char* key, const std::string& text, const std::string& kept) {
    if (Upper(text) == Upper(kept))
        return true;
    return r.Fail(std::string("\"") + key + "\" \"" + Latin1ToUtf8(text) + "\" would be kept as \"" +
                  Latin1ToUtf8(kept) + "\"");
}

// Fills the BCC state directly from the values, without the dialog's checks. The casts need rule
// and dataType below 256, and the results of parsing are not tested, so the caller checks all of
// this first. An empty mask leaves the operator and value at their initial state.
EditorBccState LooseBcc(int rule, int dataType, const std::string& range, const std::string& mask) {
    EditorBccState b;
    b.rule = static_cast<uint8_t>(rule);
    b.dataType = static_cast<uint8_t>(dataType);
    b.range = ParseBccRange(range);
    if (!mask.empty())
        ParseBccMask(mask, b.maskOperator, b.maskValue);
    return b;
}

}  // namespace

ImportResult ImportDocument(const Json& doc, Image& image, int32_t& portIndex,
                            platform::Shell& shell) {
    ImportResult result;
    std::string& error = result.error;
    // The defaults go in first because absent keys are read back from the image. The caller's
    // previous content is gone from this point, even if the first check fails.
    ResetToDefaults(image);
    Reader top(doc, "", error);
    if (!top.ok())
        return result;
    std::string format;
    int64_t version = kVersion, port = 0;
    if (!top.Text("format", 64, format, true))
        return result;
    if (format != kFormat) {
        top.Fail("\"format\" must be \"velk-frame\"");
        return result;
    }
    // Equal lower and upper limits mean that exactly version 1 is accepted. An absent portIndex
    // becomes 0 and does not keep the caller's value.
    if (!top.Int("version", kVersion, kVersion, version, true) ||
        !top.Int("portIndex", 0, 15, port))
        return result;
    if (!(port <= 7 || port == 15)) {
        top.Fail("\"portIndex\" must be 0 to 7 or 15");
        return result;
    }
    const Json* basic = top.Get("basic", false);
    const Json* frames = top.Get("frames", false);
    // Unknown keys at the top level are refused before anything from the tree is written to the
    // image.
    if (!top.Done() || !ReadBasic(basic, image, error))
        return result;
    if (frames && !frames->is_array()) {
        error = "\"frames\" must be an array";
        return result;
    }

    std::set<int> indices;
    // A static empty array gives the loop something to refer to when frames is absent, without
    // copying the real array.
    static const Json kNoFrames = Json::array();
    for (const Json& f : frames ? *frames : kNoFrames) {
        Reader r(f, "frames", error);
        int64_t index = 0;
        if (!r.Int("index", 0, kFrameCount - 1, index, true))
            return result;
        if (!indices.insert(static_cast<int>(index)).second) {
            r.Fail("frame index " + std::to_string(index) + " appears twice");
            return result;
        }
        const std::string where = "frame " + std::to_string(index);
        Reader fr(f, where, error);
        fr.Get("index", true);
        // Indices are unique, so this record still has its default values. They supply the
        // direction and BCC settings that the JSON leaves out.
        FrameRecord defaults = FrameRecord::From(image, static_cast<int>(index));
        FrameEditorInput input;
        int direction = defaults.Direction();
        if (!fr.Text("name", kFrameNameChars, input.name, true) ||
            !fr.Code("direction", {{"Send", 1}, {"Receive", 2}}, direction) ||
            !fr.Text("header", kMaxHeadTailText, input.header) ||
            !fr.Text("tail", kMaxHeadTailText, input.tail) ||
            !fr.Text("immediateResponse", kFrameNameChars, input.immediateResponse))
            return result;
        // Converts the stored code to a list position: 1 becomes 0, 2 becomes 1, and anything else
        // becomes -1, no selection.
        input.directionSelection = direction == 1 ? 0 : direction == 2 ? 1 : -1;

        const Json* segments = fr.Get("segments", false);
        const Json* bcc = fr.Get("bcc", false);
        if (!fr.Done())
            return result;
        if (segments) {
            if (!segments->is_array()) {
                fr.Fail("\"segments\" must be an array");
                return result;
            }
            std::set<int> slots;
            for (const Json& s : *segments)
                if (!ReadSegment(s, input, slots, where + " segments", error))
                    return result;
        }

        BccSettings stored = defaults.Bcc();
        int rule = stored.rule, dataType = stored.dataType;
        std::string range = BccRangeText(stored.range);
        std::string mask = BccMaskText(stored.maskOperator, stored.maskValue);
        if (bcc) {
            Reader b(*bcc, where + " bcc", error);
            std::vector<std::pair<std::string, int>> rules;
            // Needs a button text for each rule from 1 to 8, as a null pointer cannot be made into
            // a string.
            for (int i = 1; i <= 8; ++i)
                rules.emplace_back(BccRuleButtonText(i), i);
            if (!b.Code("rule", rules, rule) ||
                !b.Code("dataType", {{"ASCII", 1}, {"Hex", 2}}, dataType) ||
                !b.Text("range", kBccFieldChars, range) || !b.Text("mask", kBccFieldChars, mask) ||
                !b.Done())
                return result;
            // Both values are stored in a byte, and without this test 256 would be cut to 0.
            if (rule > 255 || dataType > 255) {
                b.Fail("\"rule\" and \"dataType\" must be below 256");
                return result;
            }
        }
        {
            const Json none = Json::object();
            Reader b(bcc ? *bcc : none, where + " bcc", error);
            uint8_t op = 0, value = 0;
            ParseBccMask(mask, op, value);
            if (!KeptAsWritten(b, "range", range, BccRangeText(ParseBccRange(range))) ||
                !KeptAsWritten(b, "mask", mask, mask.empty() ? mask : BccMaskText(op, value)))
                return result;
            // The dialog stores ASCII or Hex; another number would turn into Hex.
            if (FindBccInTailText(input.tail).found && dataType != 1 && dataType != 2) {
                b.Fail("\"dataType\" must be \"ASCII\" or \"Hex\" when the tail holds [BCC]");
                return result;
            }
        }
        input.bcc = LooseBcc(rule, dataType, range, mask);

        // As the user would: the BCC dialog first (it opens only when the
        // tail holds [BCC]), then the editor's OK.
        BccInTail inTail = FindBccInTailText(input.tail);
        if (inTail.found) {
            input.bcc.tailItemCount = inTail.itemsBefore;
            BccDialogInput dialog;
            dialog.asciiChecked = dataType == 1;
            // Zero means that no rule button is checked. A rule number outside 1 to 8 is given to
            // the dialog that way, and its own check decides.
            dialog.checkedRule = rule >= 1 && rule <= 8 ? rule : 0;
            dialog.complementSelection = 0;
            dialog.range = range;
            dialog.mask = mask;
            std::optional<EditorBccState> accepted =
                AcceptBccSettings(input.bcc, dialog, shell, nullptr);
            if (!accepted) {
                // Marks refusals by the dialog and record checks, which were given the shell.
                // Errors found by the readers leave the flag alone, so the caller can tell the two
                // apart.
                result.shownMessage = true;
                error = where + " (\"" + Latin1ToUtf8(input.name) + "\"): BCC settings refused";
                return result;
            }
            input.bcc = *accepted;
        }
        FrameCheckOutcome outcome = BuildFrameRecord(input, shell, nullptr);
        if (!outcome.record) {
            result.shownMessage = true;
            error = where + " (\"" + Latin1ToUtf8(input.name) + "\"): refused";
            return result;
        }
        // The comparison needs the finished record, since its header and tail show what the texts
        // were turned into. It comes before StoreTo, so a frame whose text would change is not
        // stored.
        if (!KeptAsWritten(fr, "header", input.header, HeaderToText(outcome.record->Header())) ||
            !KeptAsWritten(fr, "tail", input.tail, TailToText(outcome.record->Tail())))
            return result;
        outcome.record->StoreTo(image, static_cast<int>(index));
    }
    // Written on success only, so a failed import leaves the caller's port as it was, unlike the
    // image.
    portIndex = static_cast<int32_t>(port);
    result.ok = true;
    return result;
}

// ---------------------------------------------------------------------------
// Diff

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// key: value; an object's members as key.member: value.
void AddField(const std::string& key, const Json& value, Fields& out) {
    // Flattens one level: comm under basic gives names such as basic.comm.parity, so a change is
    // reported for the member and not for the whole object. Anything nested deeper stays as one
    // compact JSON text.
    if (!value.is_object()) {
        out.emplace_back(key, DumpJsonCompact(value));
        return;
    }
    for (const auto& [k, v] : value.items())
        out.emplace_back(key + "." + k, DumpJsonCompact(v));
}

Fields FrameFields(const Json& frame) {
    Fields out;
    for (const auto& [key, value] : frame.items()) {
        if (key == "index")
            continue;
        if (key == "segments") {
            // Segments are matched by slot, not by their place in the array, so reordering them
            // makes no difference. Eight rows are always produced, and an unused slot reads
            // "none", so adding a segment shows up as a change from "none".
            std::map<int64_t, std::string> bySlot;
            for (const Json& s : value) {
                const Json* slot = FindMember(s, "slot");
                bySlot[slot && JsonInteger(*slot) ? *JsonInteger(*slot) : 0] = DumpJsonCompact(s);
            }
            for (int slot = 1; slot <= 8; ++slot) {
                auto it = bySlot.find(slot);
                out.emplace_back("segment " + std::to_string(slot),
                                 it == bySlot.end() ? "none" : it->second);
            }
            continue;
        }
        AddField(key, value, out);
    }
    return out;
}

// The pointers refer into doc, which must stay alive and unchanged while the map is in use. Frames
// without a whole-number index are left out, and of two with the same index the later one wins.
std::map<int64_t, const Json*> FramesByIndex(const Json& doc) {
    std::map<int64_t, const Json*> out;
    if (const Json* frames = FindMember(doc, "frames")) {
        for (const Json& f : *frames) {
            const Json* index = FindMember(f, "index");
            if (index && JsonInteger(*index))
                out[*JsonInteger(*index)] = &f;
        }
    }
    return out;
}

// The fields of a that differ in b, then those only b has.
void CompareFields(const Fields& a, const Fields& b, const std::string& prefix,
                   std::vector<std::string>& out) {
    // The maps serve for lookup, while the loops walk the vectors so that the output keeps the
    // order of the fields.
    std::map<std::string, std::string> ma(a.begin(), a.end()), mb(b.begin(), b.end());
    for (const auto& [key, va] : a) {
        auto it = mb.find(key);
        std::string vb = it == mb.end() ? "(none)" : it->second;
        if (va != vb)
            out.push_back(prefix + key + ": " + va + " | " + vb);
    }
    for (const auto& [key, vb] : b)
        if (!ma.count(key))
            out.push_back(prefix + key + ": (none) | " + vb);
}

std::string FrameLabel(int64_t index, const Json& frame) {
    const Json* name = FindMember(frame, "name");
    return "frame " + std::to_string(index) + " " +
           (name ? DumpJsonCompact(*name) : std::string("\"\""));
}

}  // namespace

std::vector<std::string> DiffDocuments(const Json& a, const Json& b, const std::string& nameA,
                                       const std::string& nameB) {
    std::vector<std::string> out;
    // Collects portIndex and the basic settings. Format and version are not compared.
    auto top = [](const Json& d) {
        Fields f;
        if (const Json* p = FindMember(d, "portIndex"))
            f.emplace_back("portIndex", DumpJsonCompact(*p));
        if (const Json* basic = FindMember(d, "basic"))
            for (const auto& [k, v] : basic->items())
                AddField("basic." + k, v, f);
        return f;
    };
    CompareFields(top(a), top(b), "", out);

    std::map<int64_t, const Json*> fa = FramesByIndex(a), fb = FramesByIndex(b);
    // The union of both index sets, in ascending order. Any index in it is in at least one map, so
    // when one lookup fails the other iterator can be used.
    std::set<int64_t> all;
    for (const auto& [i, f] : fa)
        all.insert(i);
    for (const auto& [i, f] : fb)
        all.insert(i);
    for (int64_t i : all) {
        auto ia = fa.find(i), ib = fb.find(i);
        if (ia == fa.end()) {
            out.push_back(FrameLabel(i, *ib->second) + ": defined in " + nameB + " only");
        } else if (ib == fb.end()) {
            out.push_back(FrameLabel(i, *ia->second) + ": defined in " + nameA + " only");
        } else {
            // The label takes its name from the first document. If frame 3 is called A there and B
            // in the second, the line reads: frame 3 "A": name: "A" | "B".
            CompareFields(FrameFields(*ia->second), FrameFields(*ib->second),
                          FrameLabel(i, *ia->second) + ": ", out);
        }
    }
    return out;
}

}  // namespace velk
