/*
 * Writes a Wireshark dissector as one Lua text: the constants SOURCE, CHANNEL and FRAMES generated
 * from the document, then a fixed body that uses them. The byte layouts come from FrameLayouts,
 * but comparing a row and wording a miss are written a second time in the Lua body. A change to
 * Disagreement, DescribeMiss or Match in the matcher must therefore be made there too, or the
 * plugin and the program name different frames. FrameEntry and the body also share the order of
 * the fields in a run, which Lua reads by index.
 */
#include "frames/lua_dissector.h"

#include <cstdio>

#include "document/frame_checks.h"
#include "document/frame_record.h"
#include "document/notation.h"
#include "frames/frame_matcher.h"

namespace velk {

namespace {

// The matcher's rules in Lua, over the FRAMES table made from the document.
// A frame: number, label (the Frame column's text for it), name, miss (how a
// miss names it), direction, values and mask (one character a byte: 'x' an
// exact byte, '.' any), runs {part, start, length, first position, kind,
// title}.
constexpr const char* kDissectorBody = R"LUA(
local velk = Proto("velk", "Velk I/F frame of " .. SOURCE)
local pf = {
    frame = ProtoField.string("velk.frame", "Frame"),
    name = ProtoField.string("velk.name", "Frame name"),
    number = ProtoField.uint8("velk.number", "Frame number", base.DEC),
    direction = ProtoField.string("velk.direction", "Direction"),
    header = ProtoField.bytes("velk.header", "Header", base.SPACE),
    segment = ProtoField.bytes("velk.segment", "Segment", base.SPACE),
    tail = ProtoField.bytes("velk.tail", "Tail", base.SPACE),
    bcc = ProtoField.bytes("velk.bcc", "BCC", base.SPACE),
    data = ProtoField.bytes("velk.data", "Data", base.SPACE),
}
velk.fields = { pf.frame, pf.name, pf.number, pf.direction, pf.header, pf.segment, pf.tail,
                pf.bcc, pf.data }
local no_frame = ProtoExpert.new("velk.no_frame", "No frame of the file matches",
                                 expert.group.UNDECODED, expert.severity.NOTE)
velk.experts = { no_frame }

local flags_direction = Field.new("frame.packet_flags_direction")
local interface_description = Field.new("frame.interface_description")

-- A number of the interface's description "Velk I/F slot S channel C version V";
-- fallback when the interface is not a monitor's or does not name it.
local function described(key, fallback)
    local d = interface_description()
    if not d then return fallback end
    local text = tostring(d.value)
    if text:sub(1, 9) ~= "Velk I/F " then return fallback end
    local at = text:find(key .. " ", 1, true)
    if not at then return fallback end
    local i = at + #key + 1
    local negative = text:sub(i, i) == "-"
    if negative then i = i + 1 end
    local digits = text:match("^%d+", i)
    if not digits then return fallback end
    local v = 0
    for c in digits:gmatch("%d") do
        if v >= 100000 then break end
        v = v * 10 + tonumber(c)
    end
    return negative and -v or v
end

-- 1 transmitted (outbound), 0 received (inbound, or no flags).
local function packet_direction()
    local f = flags_direction()
    if f and f.value == 2 then return 1 end
    return 0
end

-- -1 when the bytes are the frame, else how many agreed before it failed.
local function disagreement(f, bytes, count)
    local expected = #f.mask
    local common = math.min(count, expected)
    for i = 0, common - 1 do
        if f.mask:byte(i + 1) == 120 and bytes:get_index(i) ~= f.values:byte(i + 1) then
            return i
        end
    end
    if count == expected then return -1 end
    return common
end

local function part_at(f, i)
    for _, r in ipairs(f.runs) do
        if i >= r[2] and i < r[2] + r[3] then return r[1], r[4] + (i - r[2]) end
    end
    return "?", 0
end

local function hex(b) return string.format("0x%02X", b) end

local function describe_miss(f, bytes, count)
    local at = disagreement(f, bytes, count)
    local expected = #f.mask
    if at < math.min(count, expected) then
        local part, position = part_at(f, at)
        return part .. " byte " .. position .. " is " .. hex(bytes:get_index(at)) .. ", " ..
               f.miss .. " expects " .. hex(f.values:byte(at + 1))
    end
    if count < expected then
        local part, position = part_at(f, count)
        return "the row ends after " .. count .. " bytes, " .. f.miss .. " expects " .. expected ..
               " (" .. part .. " byte " .. position .. " is missing)"
    end
    return "the row has " .. count .. " bytes, " .. f.miss .. " ends after " .. expected
end

local function spaced(bytes, start, length)
    local out = {}
    for i = start, start + length - 1 do out[#out + 1] = string.format("%02X", bytes:get_index(i)) end
    return table.concat(out, " ")
end

local run_fields = { header = pf.header, segment = pf.segment, tail = pf.tail, bcc = pf.bcc }

function velk.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "VELK"
    local count = tvb:len()
    local bytes = count > 0 and tvb:range(0, count):bytes() or ByteArray.new()
    local direction = packet_direction()
    -- As the replay: by direction from module version 3 on, else every frame.
    local want = 0
    if described("version", -1) >= 3 then want = direction == 1 and 1 or 2 end
    -- The file's frames say nothing about the other channel.
    local channel = described("channel", 232)
    local frames = channel == CHANNEL and FRAMES or {}
    local matches, nearest, nearest_agreed = {}, nil, -1
    for _, f in ipairs(frames) do
        if want == 0 or f.direction == want then
            local agreed = disagreement(f, bytes, count)
            if agreed < 0 then
                matches[#matches + 1] = f
            elseif agreed > nearest_agreed then
                nearest, nearest_agreed = f, agreed
            end
        end
    end
    local labels = {}
    for i, f in ipairs(matches) do labels[i] = f.label end
    local column = table.concat(labels, ", ")

    local whole = tvb:range(0, count)
    local root = tree:add(velk, whole)
    root:append_text(column ~= "" and (", " .. column) or ", no frame")
    root:add(pf.frame, whole, column)
    root:add(pf.direction, whole, direction == 1 and "Transmission" or "Reception")
    for _, f in ipairs(matches) do
        local item = root:add(pf.name, whole, f.name)
        item:add(pf.number, whole, f.number)
        for _, r in ipairs(f.runs) do
            if r[3] > 0 then
                item:add(run_fields[r[5]], tvb:range(r[2], r[3])):set_text(
                    r[6] .. ": " .. spaced(bytes, r[2], r[3]))
            end
        end
    end
    if #matches == 0 then
        if count > 0 then root:add(pf.data, whole) end
        local why
        if channel ~= CHANNEL then
            why = "no frame: the capture is of channel " .. channel .. ", the frames of channel " ..
                  CHANNEL
        elseif nearest then
            why = "no frame: " .. describe_miss(nearest, bytes, count)
        else
            why = "no frame: the document defines none of this direction"
        end
        root:add_proto_expert_info(no_frame, why)
        pinfo.cols.info = why
    else
        pinfo.cols.info = column
    end
    return count
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, velk)
)LUA";

// The results are the keys of run_fields in the Lua body, which picks the protocol field by them.
// A new kind needs an entry there as well, otherwise the lookup gives nil when a matched frame is
// shown.
const char* RunKind(std::string_view part) {
    if (part == "header")
        return "header";
    if (part == "tail")
        return "tail";
    if (part == "tail BCC")
        return "bcc";
    // What remains is "segment 1" to "segment 8", which share one field and are told apart by
    // their title.
    return "segment";
}

// k counts from 0 and the title from 1. The stored text appears only for arrays, where it serves
// as the name; for constants the title gives just the type.
std::string SegmentTitle(const FrameRecord& r, int k) {
    std::string title = "Segment " + std::to_string(k + 1);
    const std::string name = Latin1ToUtf8(r.SegmentText(k));
    switch (static_cast<SegmentType>(r.SegmentTypeCode(k))) {
        case SegmentType::ConstAscii:
            return title + " (CONST ASCII)";
        case SegmentType::ConstHex:
            return title + " (CONST HEX)";
        case SegmentType::ArrayConvert:
            // The number is the count of data bytes, not of bytes on the line: an array of size 4
            // says "4 bytes as text" while its run covers 8.
            return title + " (ARRAY " + name + ", Convert: " + std::to_string(r.SegmentSize(k)) +
                   " bytes as text)";
        case SegmentType::ArrayNone:
            return title + " (ARRAY " + name + ")";
        // PatternOf adds no bytes for other types, so no run made from a layout asks for this
        // title.
        default:
            return title;
    }
}

// Works from the part names PatternOf gives its bytes, so renaming a part there changes what is
// recognised here and in RunKind.
std::string RunTitle(const FrameRecord& r, std::string_view part) {
    if (part == "header")
        return "Header";
    if (part == "tail")
        return "Tail";
    if (part == "tail BCC") {
        const BccSettings bcc = r.Bcc();
        // The rule text can be null, and building a string from a null pointer is undefined, hence
        // the substitute.
        const char* rule = BccRuleButtonText(bcc.rule);
        return std::string("BCC (") + (rule ? rule : "no rule") + ", " +
               (bcc.dataType == 1 ? "ASCII" : "Hex") + ")";
    }
    // "segment k"
    const int k = part.size() > 8 ? part[8] - '1' : 0;
    // The digit follows the eight characters of "segment ", so "segment 3" gives k = 2.
    return SegmentTitle(r, k);
}

// Makes one element of FRAMES. A header of 02 41, a Convert array of size 2 as segment 1 and a
// tail of 03 give the mask "xx....x" and three runs: header from 0 with length 2, segment 1 from 2
// with length 4, and tail from 6 with length 1. Starts count from 0, as the packet's offsets do,
// while positions within a part count from 1.
std::string FrameEntry(const Image& document, const FrameLayouts::Layout& layout) {
    const FrameRecord r = FrameRecord::From(document, layout.frame);
    // FrameLabel puts a space after the number, so cutting at the first one leaves the number even
    // when the name has spaces: "3 POLL A" gives "frame 3", the wording DescribeMiss uses.
    const std::string label = FrameLabel(document, layout.frame);
    // How a miss names the frame: by the number the label gives it.
    const std::string miss = "frame " + label.substr(0, label.find(' '));
    std::string values, mask;
    // Both strings get one character a byte, so they stay in step. Lua takes the frame's length
    // from the mask and skips the value wherever the mask is '.', which makes the 0 there a
    // filler.
    for (const FrameLayouts::Byte& b : layout.bytes) {
        values += static_cast<char>(b.any ? 0 : b.value);
        mask += b.any ? '.' : 'x';
    }
    std::string runs;
    size_t i = 0;
    while (i < layout.bytes.size()) {
        const FrameLayouts::Byte& first = layout.bytes[i];
        // A run goes on while the part stays the same and the position rises by one. The position
        // test separates two [BCC] items side by side: they share a part name, but the second
        // starts again at 1.
        size_t j = i + 1;
        while (j < layout.bytes.size() && layout.bytes[j].part == first.part &&
               layout.bytes[j].position == layout.bytes[j - 1].position + 1)
            ++j;
        // The order is fixed by the Lua body: r[1] part, r[2] start, r[3] length, r[4] first
        // position, r[5] kind, r[6] title. part_at adds the offset within the run to r[4] to name
        // a byte.
        runs += "        { " + LuaStringLiteral(first.part) + ", " + std::to_string(i) + ", " +
                std::to_string(j - i) + ", " + std::to_string(first.position) + ", " +
                LuaStringLiteral(RunKind(first.part)) + ", " +
                LuaStringLiteral(RunTitle(r, first.part)) + " },\n";
        // j is at least i + 1, so the loop moves on even for a run of one byte.
        i = j;
    }
    // Names are converted to UTF-8 for display, but values holds raw line bytes and must not be
    // converted: a byte above 7F would become two and shift all that follow against the mask.
    return "    { number = " + std::to_string(layout.frame) +
           ", label = " + LuaStringLiteral(Latin1ToUtf8(label)) +
           ", name = " + LuaStringLiteral(Latin1ToUtf8(r.Name())) +
           ", miss = " + LuaStringLiteral(miss) +
           ", direction = " + std::to_string(layout.direction) + ",\n" +
           "      values = " + LuaStringLiteral(values) + ",\n" +
           "      mask = " + LuaStringLiteral(mask) + ",\n" + "      runs = {\n" + runs +
           "      } },\n";
}

}  // namespace

// Gives a quoted Lua string that yields the same bytes when Lua reads it, zeros included, as the
// view carries its own length. Quotes, backslashes and line breaks are escaped, so no content can
// end the literal early.
std::string LuaStringLiteral(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, a byte above 7F would be negative and print as a huge number
        // instead of 128 to 255.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
        } else {
            char escape[8];
            // Lua takes up to three decimal digits after a backslash, so all three are written:
            // byte 02 followed by the character 0 becomes \0020, where \20 would read as the
            // single byte 20 decimal. UTF-8 text goes byte by byte, C3 A9 as \195\169.
            std::snprintf(escape, sizeof escape, "\\%03u", c);
            out += escape;
        }
    }
    return out + "\"";
}

// The three constants are Lua locals, visible only to the text after them, so they have to come
// before the body. The source text is used for the protocol's description.
std::string BuildLuaDissector(const Image& document, std::string_view source) {
    const FrameLayouts layouts(document);
    std::string lua =
        "-- Velk I/F monitor captures (LINKTYPE_USER0) named by the frames of a frame file.\n"
        "-- Made by velk-frame dissector; put it in Wireshark's personal plugins folder.\n"
        "local SOURCE = " +
        LuaStringLiteral(source) +
        "\n"
        "local CHANNEL = " +
        std::to_string(document.U16(doc::kChannel)) +
        "\n\n"
        "local FRAMES = {\n";
    // Only defined frames have a layout. A document without one leaves FRAMES empty, and the
    // plugin then reports no frame for each packet. Entries keep document order, which decides the
    // order of labels and which of two equally near misses is named.
    for (const FrameLayouts::Layout& layout : layouts.Layouts())
        lua += FrameEntry(document, layout);
    lua += "}\n";
    // The body is added as it stands, with nothing filled in, so whatever depends on the document
    // has to reach it through the constants above.
    lua += kDissectorBody;
    return lua;
}

}  // namespace velk
