#include "online/module_diff.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "document/frame_checks.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/notation.h"

namespace velk {

namespace {

// label is a bare pointer that is never freed; the string literals used for it last for the whole
// run.
struct Field {
    const char* label;
    std::string value;
};
// Every field in the editor's order; the same labels on both sides.
using Fields = std::vector<Field>;

std::string Number(int value) {
    return std::to_string(value);
}

std::string Word(uint16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "word 0x%04X", value);
    return text;
}

// A text of the document: quoted, so a blank or an empty one shows.
std::string Quoted(const std::string& latin1) {
    std::string out = "\"";
    for (const char c : latin1) {
        // The unsigned cast matters where char is signed: a byte such as 0xE9 would otherwise be
        // negative, test as below 0x20 and be escaped as a control character.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        } else {
            // Converted one byte at a time, because the stored text is Latin-1 while the output
            // lines are UTF-8.
            out += Latin1ToUtf8(std::string_view(&c, 1));
        }
    }
    return out + "\"";
}

std::string OrNone(const std::string& text) {
    return text.empty() ? "none" : text;
}

// The panel's texts where it has one for the value, else the number, so
// that no two stored values read alike.
Fields BasicFields(const Image& image) {
    const int channel = image.U16(doc::kChannel);
    const int station = image.U8(doc::kStation);
    const int lineType = image.U16(doc::kLineType);
    // The line type texts depend on the channel, so they are looked up with this image's own
    // channel. The same type number can therefore read differently on the two sides when their
    // channels differ.
    const std::vector<std::string> types = LineTypeEntries(channel);
    const uint16_t comm = image.U16(doc::kCommFormat);
    const int monitorEntry = image.U8(doc::kMonitorEntry);

    std::string baud, dataBit, parity, stopBit;
    // The low four bits of the word are the baud code. It must be found in BaudTable before the
    // word is decoded, since the decoded selections are used as table indexes without a further
    // check.
    bool known = false;
    for (const BaudEntry& e : BaudTable)
        known = known || e.code == (comm & 0x0F);
    if (comm == 0xFFFF) {
        // The four lists show no selection.
        baud = dataBit = parity = stopBit = "none";
    } else if ((comm & 0xFF00) != 0 || !known) {
        // A word the lists cannot show.
        baud = dataBit = parity = stopBit = Word(comm);
    } else {
        // Reached only with a zero high byte and a baud code from the table. 0xFFFF has to be
        // tested before the general case, because its high byte is nonzero too and it would
        // otherwise be shown as "word 0xFFFF".
        const CommFormatSelection s = DecodeCommFormat(comm);
        baud = BaudTable[static_cast<size_t>(s.baud)].text;
        dataBit = kDataBitEntries[static_cast<size_t>(s.dataBit)];
        parity = kParityEntries[static_cast<size_t>(s.parity)];
        stopBit = kStopBitEntries[static_cast<size_t>(s.stopBit)];
    }
    // Each table lookup is guarded, with the plain number as the fallback. Line types count from
    // 1, so type 1 is types[0], and 0 or a value past the list is shown as a number. Stations 0 to
    // 31 have a text; 32 and up are shown as numbers.
    return {
        {"Channel", channel == kChannel232   ? "RS232 side"
                    : channel == kChannel422 ? "RS422 side"
                                             : Number(channel)},
        {"Station", station < 32 ? StationEntry(station) : Number(station)},
        {"Type", lineType >= 1 && lineType <= static_cast<int>(types.size())
                     ? types[static_cast<size_t>(lineType - 1)]
                     : Number(lineType)},
        // At most 20 characters mean something, even without a terminator.
        {"Init Command", Quoted(image.Text(doc::kInitCommand, 21).substr(0, 20))},
        {"Baudrate", baud},
        {"Data Bit", dataBit},
        {"Parity", parity},
        {"Stop Bit", stopBit},
        {"Monitor Entry", monitorEntry == 0   ? "4x32"
                          : monitorEntry == 1 ? "16x20"
                                              : Number(monitorEntry)},
        {"Response Waiting Time", Number(image.U8(doc::kResponseWait))},
        {"Delay Time", Number(image.U8(doc::kDelayTime))},
        {"Waiting Time between Chars", Number(image.U8(doc::kCharWait))},
    };
}

// Indexed by segment number from 0, so segment 3 is labelled "SG4". A larger kSegmentCount would
// leave null labels here, which Compare cannot append to a string.
constexpr const char* kSegmentLabels[kSegmentCount] = {"SG1", "SG2", "SG3", "SG4",
                                                       "SG5", "SG6", "SG7", "SG8"};

// As the segment editor shows a segment: its type entry, the option and the
// data (and an array's size).
std::string SegmentValue(const FrameRecord& r, int k) {
    const uint16_t type = r.SegmentTypeCode(k);
    switch (static_cast<SegmentType>(type)) {
        case SegmentType::None:
            return "NONE";
        case SegmentType::ConstAscii:
            return "CONST ASCII " + Quoted(r.SegmentText(k));
        case SegmentType::ConstHex:
            return "CONST HEX " +
                   FormatHexConstant(r.SegmentData(k),
                                     std::min<int>(r.SegmentSize(k), kSegmentDataSize));
        case SegmentType::ArrayConvert:
        case SegmentType::ArrayNone:
            return std::string("ARRAY ") +
                   (type == static_cast<uint16_t>(SegmentType::ArrayConvert) ? "Convert "
                                                                             : "None ") +
                   Quoted(r.SegmentText(k)) + " size " + Number(r.SegmentSize(k));
        default:
            return "type " + Number(type) + " " + Quoted(r.SegmentText(k)) + " size " +
                   Number(r.SegmentSize(k));
    }
}

Fields FrameFields(const FrameRecord& r) {
    const uint16_t direction = r.Direction();
    const BccSettings bcc = r.Bcc();
    // The panel's BCC label without its "BCC: ".
    const std::optional<std::string> rule = BccRuleSummary(bcc.rule);
    Fields out = {
        {"Frame Name", Quoted(r.Name())},
        {"Tx/Rx", direction == 1   ? "Send"
                  : direction == 2 ? "Receive"
                                   : Number(direction)},
        {"Header", Quoted(HeaderToText(r.Header()))},
    };
    for (int k = 0; k < kSegmentCount; ++k)
        out.push_back({kSegmentLabels[k], SegmentValue(r, k)});
    out.push_back({"Tailer", Quoted(TailToText(r.Tail()))});
    out.push_back({"BCC", rule ? rule->substr(5) : Number(bcc.rule)});
    out.push_back({"BCC Data Type", bcc.dataType == 1   ? "ASCII"
                                    : bcc.dataType == 2 ? "Hex"
                                                        : Number(bcc.dataType)});
    out.push_back({"BCC Range", OrNone(BccRangeText(bcc.range))});
    out.push_back({"BCC MASK", OrNone(BccMaskText(bcc.maskOperator, bcc.maskValue))});
    out.push_back({"Immediate Response", Quoted(r.ImmediateResponse())});
    return out;
}

// Matches by position and does not check the labels, so both lists must come from the same builder
// function. Differences are appended to out in field order, and what out already holds is kept.
void Compare(const Fields& module, const Fields& file, const std::string& prefix,
             std::vector<std::string>& out) {
    for (size_t i = 0; i < file.size() && i < module.size(); ++i)
        if (module[i].value != file[i].value)
            out.push_back(prefix + file[i].label + ": module " + module[i].value + ", file " +
                          file[i].value);
}

// "frame 4 \"POLL\": ", by the document's number, as import and diff name a frame.
std::string FramePrefix(int documentIndex, const FrameRecord& r) {
    return "frame " + Number(documentIndex) + " " + Quoted(r.Name()) + ": ";
}

}  // namespace

// Basic parameters come first, without a prefix, then the frames in record order. In images,
// actual is the module and expected the file; swapping them would put the wrong label on every
// value.
std::vector<std::string> DiffWithModule(const VerifyImages& images) {
    std::vector<std::string> out;
    Compare(BasicFields(images.actual), BasicFields(images.expected), "", out);

    // Both images hold their frames packed from record 0, as a read stores
    // them; documentFrameIndex gives the document's number of each.
    const std::vector<int>& indexes = images.documentFrameIndex;
    // First number for frames past the document's last. With indexes {0, 2, 5} beyond is 6, so
    // record 3 is reported as frame 6 and record 4 as frame 7. With no document frames it is 0 and
    // records keep their own positions. This relies on the last index being the highest.
    const int beyond = indexes.empty() ? 0 : indexes.back() + 1;
    for (int k = 0; k < kFrameCount; ++k) {
        const int n = k < static_cast<int>(indexes.size())
                          ? indexes[static_cast<size_t>(k)]
                          : beyond + (k - static_cast<int>(indexes.size()));
        // Frames are paired by record position, not by name, so a renamed frame is reported as a
        // "Frame Name" difference.
        const FrameRecord file = FrameRecord::From(images.expected, k);
        const FrameRecord module = FrameRecord::From(images.actual, k);
        // A record undefined on both sides is skipped whatever bytes it holds, so leftover data
        // there is not reported.
        if (!file.IsDefined() && !module.IsDefined())
            continue;
        // A frame defined on one side gives a single line instead of a list of fields, and takes
        // its name from the side that has it.
        if (!module.IsDefined()) {
            out.push_back(FramePrefix(n, file) + "defined in the file only");
        } else if (!file.IsDefined()) {
            out.push_back(FramePrefix(n, module) + "defined in the module only");
        } else {
            Compare(FrameFields(module), FrameFields(file), FramePrefix(n, file), out);
        }
    }
    return out;
}

}  // namespace velk
