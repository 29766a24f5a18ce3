/*
 * Examines the frame records of a document image and lists, in words, what is wrong or doubtful in
 * them; the image is not changed. Linter::Run checks each record, then compares names and layouts
 * between frames, and sorts the findings by frame. Within a defined frame, the checks note in
 * Repairs what they have reported, and EditorChecks afterwards gives the editor's own check an
 * input with those points mended, so that it can name something new. LintLine turns a finding into
 * a line to print, and LintFileSize covers the file as a whole.
 */
#include "frames/frame_lint.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "codec/module_format.h"
#include "document/frame_checks.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/notation.h"
#include "frames/frame_matcher.h"

namespace velk {

namespace {

// A monitor record carries 512 frame bytes; the data-only decoder of a
// module before V3 takes 511.
constexpr size_t kRecordData = kMonitorRecordData;
constexpr size_t kDataOnlyLimit = kRecordData - 1;
// Also the bound for reading a hex constant's data: a stored size can be larger than the field,
// and the readers below cut it to this.
constexpr int kConstantField = kSegmentDataSize - 1;

std::string Hex2(unsigned v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// The stored code can be any 16-bit number, and one without an enumerator reaches the default.
// None counts as known, so Segments deals with unused segments before it asks.
bool IsKnownType(uint16_t t) {
    switch (static_cast<SegmentType>(t)) {
        case SegmentType::None:
        case SegmentType::ConstAscii:
        case SegmentType::ConstHex:
        case SegmentType::ArrayConvert:
        case SegmentType::ArrayNone:
            return true;
        default:
            return false;
    }
}

bool IsConstType(uint16_t t) {
    return t == static_cast<uint16_t>(SegmentType::ConstAscii) ||
           t == static_cast<uint16_t>(SegmentType::ConstHex);
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The tail's items up to the end marker.
std::vector<uint8_t> TailItems(const FrameRecord& r) {
    std::vector<uint8_t> items;
    // The index is tested before the byte is read, so a tail without an end marker gives
    // kHeadTailSize items and nothing past the field is read.
    for (int i = 0; i < kHeadTailSize && r.Tail()[i] != EndMarker; ++i)
        items.push_back(r.Tail()[i]);
    return items;
}

// Returns kHeadTailSize when no end marker is found, which Frame takes as the sign of a header
// that fills its field.
int HeaderLength(const FrameRecord& r) {
    int n = 0;
    while (n < kHeadTailSize && r.Header()[n] != EndMarker)
        ++n;
    return n;
}

const char* RuleName(int rule) {
    // The lookup's null is caught here because the callers append the result to a std::string,
    // which must not be given a null pointer.
    const char* text = BccRuleButtonText(rule);
    return text ? text : "?";
}

// Holds the image by reference, so the image must outlive it, while the layouts are worked out
// once in the constructor. Run moves the findings out, so one object serves for one run.
class Linter {
  public:
    explicit Linter(const Image& document) : doc_(document), layouts_(document) {}

    std::vector<LintFinding> Run() {
        for (int n = 0; n < kFrameCount; ++n) {
            const FrameRecord r = FrameRecord::From(doc_, n);
            if (r.IsDefined())
                Frame(n, r);
            ImmediateResponse(n, r);
        }
        Names();
        Pairs();
        // Names and Pairs add findings for earlier frames after the loop has finished. The stable
        // sort brings them to their frame and keeps the order within it: the record's own
        // findings, then its name, then its layout.
        std::stable_sort(
            findings_.begin(), findings_.end(),
            [](const LintFinding& a, const LintFinding& b) { return a.frame < b.frame; });
        // findings_ is a member, not a local, so without the move the return would copy it.
        return std::move(findings_);
    }

  private:
    void Add(int n, std::string text) { findings_.push_back({n, std::move(text)}); }

    // The pointer leads into layouts_ and is good as long as the linter lives. Null means there is
    // no layout for the frame, and Length then reports nothing.
    const FrameLayouts::Layout* LayoutOf(int n) const {
        for (const FrameLayouts::Layout& l : layouts_.Layouts())
            if (l.frame == n)
                return &l;
        return nullptr;
    }

    // What the editor's input would be if the frame were opened and OK'd,
    // with what this linter reports itself put right, so that the editor's
    // checks say what else they refuse.
    struct Repairs {
        // Each flag is set together with the finding that reports the fault, and EditorInput reads
        // it. A new check whose fault the editor also refuses needs a flag as well, or the same
        // fault is reported twice.
        bool direction = false;
        bool header = false;
        std::array<bool, kSegmentCount> segment{};
    };

    void Frame(int n, const FrameRecord& r) {
        Repairs repairs;
        const uint16_t direction = r.Direction();
        if (direction != 1 && direction != 2) {
            Add(n, "has no direction (stored " + std::to_string(direction) +
                       "): it is neither a Send nor a Receive frame");
            repairs.direction = true;
        }
        if (HeaderLength(r) == kHeadTailSize) {
            Add(n, "the header holds 8 bytes and no end marker; the editor keeps at most " +
                       std::to_string(kMaxHeaderItems));
            repairs.header = true;
        }
        Segments(n, r, repairs);
        Length(n, r);
        Bcc(n, r);
        // Has to come last: it depends on the repairs filled in above. BuildFrameRecord gives only
        // one refusal, so a fault already reported would hide the others.
        EditorChecks(n, r, repairs);
    }

    void Segments(int n, const FrameRecord& r, Repairs& repairs) {
        // Index of the first unused segment of the current gap, or -1. With segments 2 and 3
        // unused and 4 and 5 used, segment 4 is reported against segment 2 and segment 5 is not
        // reported again. Unused segments at the end give no finding.
        int unused = -1;
        for (int k = 0; k < kSegmentCount; ++k) {
            const uint16_t type = r.SegmentTypeCode(k);
            const std::string seg = "segment " + std::to_string(k + 1);
            if (type == static_cast<uint16_t>(SegmentType::None)) {
                if (unused < 0)
                    unused = k;
                continue;
            }
            if (unused >= 0) {
                Add(n, seg + " is used after the unused segment " + std::to_string(unused + 1) +
                           ": the module receives the used segments only, numbered with a gap");
                unused = -1;  // one finding a gap
            }
            if (!IsKnownType(type)) {
                Add(n, seg + " has the type code " + std::to_string(type) +
                           ", which is neither CONST nor ARRAY: no byte of it goes on the line");
                repairs.segment[k] = true;
                // The size rules below apply only to the known types, so an unknown code gets this
                // one finding.
                continue;
            }
            const uint16_t size = r.SegmentSize(k);
            if (IsArrayType(type) && size == 0) {
                Add(n, seg + ": the array " + Latin1ToUtf8(r.SegmentText(k)) +
                           " has size 0 and carries no byte");
                repairs.segment[k] = true;
            }
            if (IsConstType(type) && size == 0) {
                Add(n, seg + ": the constant holds no byte");
                repairs.segment[k] = true;
            }
            if (type == static_cast<uint16_t>(SegmentType::ConstHex) && size > 0) {
                if (size > kConstantField) {
                    Add(n, seg + ": a hex constant of " + std::to_string(size) +
                               " bytes; its field holds at most " + std::to_string(kConstantField));
                    repairs.segment[k] = true;
                }
                // Limits the search to the field even when the stored size is larger. For the
                // constant 41 00 42 the zero is at offset 1 and is reported as byte 2.
                const int shown = std::min<int>(size, kConstantField);
                const uint8_t* data = r.SegmentData(k);
                const auto zero = std::find(data, data + shown, 0);
                if (zero != data + shown) {
                    Add(n, seg + ": the hex constant holds the byte 00 (its byte " +
                               std::to_string(zero - data + 1) + "), which ends a constant's text");
                    repairs.segment[k] = true;
                }
            }
        }
    }

    void Length(int n, const FrameRecord& r) {
        const FrameLayouts::Layout* layout = LayoutOf(n);
        if (!layout)
            return;
        const size_t length = layout->bytes.size();
        if (length == 0) {
            Add(n, "holds no byte: its header, segments and tail are empty");
            return;
        }
        // At 511 bytes nothing is reported, at 512 only the limit of modules before V3, and from
        // 513 on only the record's own limit.
        if (length > kRecordData) {
            Add(n, "is " + std::to_string(length) +
                       " bytes on the line; a monitor record carries " +
                       std::to_string(kRecordData));
        } else if (length > kDataOnlyLimit) {
            Add(n, "is " + std::to_string(length) +
                       " bytes on the line; a module before V3 reports at most " +
                       std::to_string(kDataOnlyLimit) +
                       ", so the monitor drops the frame and shows no row for it (it counts "
                       "the frames it dropped)");
        }
        const bool fixed = std::any_of(layout->bytes.begin(), layout->bytes.end(),
                                       [](const FrameLayouts::Byte& b) { return !b.any; });
        if (!fixed && r.Direction() == 2)
            Add(n,
                "a Receive frame without a fixed byte (no header, constant or tail): the "
                "module has nothing to find where it begins or ends");
    }

    void Bcc(int n, const FrameRecord& r) {
        const std::vector<uint8_t> tail = TailItems(r);
        const BccSettings bcc = r.Bcc();
        const auto first = std::find(tail.begin(), tail.end(), BccMarker);
        if (first == tail.end()) {
            // Without a [BCC], only rules 2 to 8 are worth a finding; rule 1 passes here, though
            // it counts as a set rule further down.
            if (bcc.rule >= 2 && bcc.rule <= 8)
                Add(n, std::string("the check rule ") + RuleName(bcc.rule) +
                           " is set, but the tail holds no [BCC]: the module computes no check");
            return;
        }
        const size_t markers = static_cast<size_t>(std::count(tail.begin(), tail.end(), BccMarker));
        if (markers > 1)
            Add(n, "the tail holds [BCC] " + std::to_string(markers) +
                       " times; a frame has one block check");
        // The offset of the marker is also the number, counted from 1, of the last tail item a
        // check may cover. For the tail 03 [BCC] it is 1, so the range may reach T[1].
        const int before = static_cast<int>(first - tail.begin());  // items before [BCC]
        if (bcc.rule < 1 || bcc.rule > 8) {
            Add(n, "the tail holds [BCC] but no check rule is set (rule " +
                       std::to_string(bcc.rule) + ")");
            return;
        }
        if (bcc.dataType != 1 && bcc.dataType != 2)
            Add(n, "the tail holds [BCC] but its data type is " + std::to_string(bcc.dataType) +
                       ", neither ASCII nor Hex");
        const std::string range = BccRangeText(bcc.range);
        if (bcc.rule == static_cast<uint8_t>(BccRule::Default)) {
            // The Default rule's range follows from the tail alone: it starts at index 1 and ends
            // at the item before [BCC]. If a byte is put in front of [BCC] later, before grows
            // from 1 to 2 and a stored end of 1 no longer fits.
            if (bcc.range.StartIndex() != 1 || bcc.range.EndIndex() != before) {
                std::string text = "the Default rule's stored range " + range +
                                   " is not its fixed H[1]~T[BCC-1] (T[" + std::to_string(before) +
                                   "] for this tail)";
                if (range == kFreshRangeText)
                    text += ": BCC Setting was not confirmed since [BCC] was typed";
                Add(n, text + "; open BCC Setting and press OK");
            }
            // The general range and mask checks below are for the other rules; the Default rule is
            // finished here.
            return;
        }
        Range(n, r, bcc, range, before, static_cast<int>(tail.size()));
        if (BccRuleHasMask(bcc.rule) && (bcc.maskOperator < 1 || bcc.maskOperator > 3))
            Add(n, std::string("the check rule ") + RuleName(bcc.rule) +
                       " takes a mask, and none is stored");
    }

    void Range(int n, const FrameRecord& r, const BccSettings& bcc, const std::string& range,
               int before, int tailItems) {
        const std::string quoted = "the BCC range " + (range.empty() ? "(empty)" : range);
        struct End {
            uint8_t letter;
            int index;
        };
        const End ends[] = {{bcc.range.StartLetter(), bcc.range.StartIndex()},
                            {bcc.range.EndLetter(), bcc.range.EndIndex()}};
        // Turns false when an end has a letter other than H or T. The order test at the end is
        // then left out, since such an end has no place in the frame.
        bool letters = true;
        for (const End& e : ends) {
            if (e.letter == 'H' || e.letter == 'T')
                continue;
            letters = false;
            // Visible characters are shown in quotes and the rest as hex, so a blank appears as
            // 0x20 and a zero as 0x00.
            const std::string shown = e.letter >= 0x21 && e.letter < 0x7F
                                          ? std::string("'") + static_cast<char>(e.letter) + "'"
                                          : "0x" + Hex2(e.letter);
            Add(n, quoted + ": the letter " + shown + " is neither H (header) nor T (tail)");
        }
        const int header = HeaderLength(r);
        for (const End& e : ends) {
            if (e.letter == 'H' && e.index > header) {
                Add(n, quoted + " names header byte " + std::to_string(e.index) +
                           ", the header has " +
                           (header == 0 ? std::string("none") : Plural(header, "byte", "bytes")));
            } else if (e.letter == 'T' && e.index > tailItems) {
                // Tested before the [BCC] case so that each end gets one finding. For the tail 03
                // [BCC] 0D, before is 1 and tailItems is 3: T[1] passes, T[2] is [BCC] itself,
                // T[3] follows it and T[4] does not exist.
                Add(n, quoted + " names tail item " + std::to_string(e.index) + ", the tail has " +
                           Plural(tailItems, "item", "items"));
            } else if (e.letter == 'T' && e.index > before) {
                Add(n, quoted + " names tail item " + std::to_string(e.index) + ", which is [BCC]" +
                           (e.index == before + 1 ? " itself" : " or follows it") +
                           ": a check cannot cover itself");
            }
        }
        // H before T, and within a part by index.
        auto order = [](const End& e) { return (e.letter == 'T' ? 1000 : 0) + e.index; };
        // The 1000 added for T puts the tail behind the header: H[3]~T[1] compares 3 with 1001 and
        // passes, T[1]~H[2] compares 1001 with 2 and is reported. Equal ends are a range of one
        // item and pass.
        if (letters && order(ends[0]) > order(ends[1]))
            Add(n, quoted + " starts after it ends");
    }

    // Rebuilds the texts and selections the editor would hold for the record. Values not marked in
    // repairs go in as stored, so that the editor's rules judge the real data.
    FrameEditorInput EditorInput(const FrameRecord& r, const Repairs& repairs) const {
        FrameEditorInput in;
        in.name = r.Name();
        // The selection counts from 0 and the stored direction from 1: Send is 1 and becomes 0,
        // Receive is 2 and becomes 1. A direction already reported is entered as Send.
        in.directionSelection = repairs.direction ? 0 : r.Direction() - 1;
        HeadTailBytes header;
        std::copy_n(r.Header(), kHeadTailSize, header.begin());
        // The last header byte gives way to the end marker, so the header's text is built from a
        // marked end.
        if (repairs.header)
            header[kHeadTailSize - 1] = EndMarker;
        in.header = HeaderToText(header);
        in.immediateResponse = r.ImmediateResponse();
        for (int k = 0; k < kSegmentCount; ++k) {
            SegmentInput& s = in.segments[static_cast<size_t>(k)];
            const auto type = static_cast<SegmentType>(r.SegmentTypeCode(k));
            const int size = r.SegmentSize(k);
            const bool repair = repairs.segment[static_cast<size_t>(k)];
            // The first option stands for Hex on a constant and for Convert on an array;
            // everything else, unused segments included, takes the second.
            s.firstOption = type == SegmentType::ConstHex || type == SegmentType::ArrayConvert;
            s.secondOption = !s.firstOption;
            switch (type) {
                case SegmentType::ConstAscii:
                    s.typeList = kTypeListConst;
                    // An ASCII constant is marked for repair only when it is empty, and the one
                    // character here makes it count as filled.
                    s.data = repair ? "?" : r.SegmentText(k);
                    break;
                case SegmentType::ConstHex: {
                    s.typeList = kTypeListConst;
                    std::vector<uint8_t> bytes(r.SegmentData(k),
                                               r.SegmentData(k) + std::min(size, kConstantField));
                    if (repair) {
                        // The mark can mean too long, holding a zero, or empty. The copy above has
                        // already cut the length; here 41 00 42 becomes 41 01 42, and an empty
                        // constant gets one byte.
                        std::replace(bytes.begin(), bytes.end(), uint8_t{0}, uint8_t{1});
                        if (bytes.empty())
                            bytes.push_back(1);
                    }
                    s.data = FormatHexConstant(bytes.data(), static_cast<int>(bytes.size()));
                    break;
                }
                case SegmentType::ArrayConvert:
                case SegmentType::ArrayNone:
                    s.typeList = kTypeListArray;
                    s.data = r.SegmentText(k);
                    // Only a size of 0 is replaced by 1. Any other size is passed on as stored, so
                    // the editor's own limit on it still applies.
                    s.size = std::to_string(repair && size == 0 ? 1 : size);
                    break;
                default:
                    // Unknown type codes end up here too and are entered as unused segments.
                    s.typeList = kTypeListNone;
                    break;
            }
        }
        in.tail = TailToText(r.Tail());
        in.bcc = EditorBccState::FromSettings(r.Bcc());
        return in;
    }

    void EditorChecks(int n, const FrameRecord& r, const Repairs& repairs) {
        // Only the refusal is of interest; the record that is built is dropped. As the result
        // holds the first rule that refused, a frame gets at most one finding from here.
        const Checked<FrameRecord> checked = BuildFrameRecord(EditorInput(r, repairs));
        if (checked)
            return;
        const Refusal& refusal = checked.Refused();
        const std::string why =
            refusal.Silent() ? refusal.silentReason
                             : refusal.text + " (" + refusal.Message().CaptionOrDefault() + ")";
        Add(n, "the segment editor's OK refuses it: " + Latin1ToUtf8(why));
    }

    // As the save checks them: for every record, defined or not.
    void ImmediateResponse(int n, const FrameRecord& r) {
        const std::string target = r.ImmediateResponse();
        if (target.empty())
            return;
        const std::string named = "the immediate response " + Latin1ToUtf8(target);
        // There is no return after this finding, because the save's checks on the named frame
        // apply to a Send frame as well.
        if (r.IsDefined() && r.Direction() == 1)
            Add(n, "a Send frame that keeps " + named +
                       " (the editor hides the field for Send frames; the module receives it)");
        int j = 0;
        // Stops at the lowest frame with that name, the one Names says a shared name means. j
        // reaches kFrameCount when no record has it.
        while (j < kFrameCount && FrameRecord::From(doc_, j).Name() != target)
            ++j;
        // LintLine puts the frame's name in front, so the text must continue the sentence: "is not
        // defined but names ..." or just "names ...".
        const std::string prefix = r.IsDefined() ? "" : "is not defined but ";
        if (j == kFrameCount) {
            Add(n, prefix + "names " + named + ", which no frame is: the save refuses it");
            return;
        }
        const FrameRecord t = FrameRecord::From(doc_, j);
        for (int k = 0; k < kSegmentCount; ++k) {
            if (t.SegmentTypeCode(k) == static_cast<uint16_t>(SegmentType::ArrayNone)) {
                Add(n, prefix + "names " + named + ", " + LintFrameName(doc_, j) +
                           ", whose segment " + std::to_string(k + 1) +
                           " is an array without Convert: the save refuses it");
                return;
            }
        }
    }

    void Names() {
        for (int n = 0; n < kFrameCount; ++n) {
            const FrameRecord r = FrameRecord::From(doc_, n);
            if (!r.IsDefined())
                continue;
            for (int j = 0; j < n; ++j) {
                if (FrameRecord::From(doc_, j).Name() == r.Name()) {
                    Add(n, "has the name of " + LintFrameName(doc_, j) +
                               ": an immediate response naming it means the first");
                    // One finding per frame, against the lowest namesake: if frames 2, 5 and 9
                    // share a name, 5 and 9 are both reported against 2.
                    break;
                }
            }
        }
    }

    // a accepts every byte string that b accepts.
    static bool Covers(const FrameLayouts::Layout& a, const FrameLayouts::Layout& b) {
        if (a.bytes.size() != b.bytes.size())
            return false;
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            const FrameLayouts::Byte &x = a.bytes[i], &y = b.bytes[i];
            // An open position in a takes whatever b has; a fixed one needs the same fixed value
            // in b. With a = 02 any 03 and b = 02 41 03, a covers b, but b does not cover a.
            if (!x.any && (y.any || x.value != y.value))
                return false;
        }
        return true;
    }

    void Pairs() {
        const std::vector<FrameLayouts::Layout>& all = layouts_.Layouts();
        for (size_t i = 0; i < all.size(); ++i) {
            const FrameLayouts::Layout& a = all[i];
            if ((a.direction != 1 && a.direction != 2) || a.bytes.empty())
                continue;
            // Starting after i compares each pair once. b needs no checks of its own: its
            // direction must equal a's, which is valid, and an empty b differs in length from a,
            // so neither covers the other.
            for (size_t j = i + 1; j < all.size(); ++j) {
                const FrameLayouts::Layout& b = all[j];
                if (b.direction != a.direction)
                    continue;
                // The finding goes to the frame that is never told apart: the narrower one, or the
                // later in the list when both are alike. Layouts that only overlap, such as 02 any
                // and any 03, cover each other in neither direction and give no finding.
                const bool ab = Covers(a, b), ba = Covers(b, a);
                const std::string both = a.direction == 1 ? "both Send" : "both Receive";
                if (ab && ba) {
                    Add(b.frame, "no byte string tells it from " + LintFrameName(doc_, a.frame) +
                                     " (" + both +
                                     ", the same layout): the module and the "
                                     "monitor take every such frame for both");
                } else if (ab) {
                    Add(b.frame, "every byte string it accepts, " + LintFrameName(doc_, a.frame) +
                                     " accepts too (" + both + "): it is never told apart");
                } else if (ba) {
                    Add(a.frame, "every byte string it accepts, " + LintFrameName(doc_, b.frame) +
                                     " accepts too (" + both + "): it is never told apart");
                }
            }
        }
    }

    const Image& doc_;
    FrameLayouts layouts_;
    std::vector<LintFinding> findings_;
};

}  // namespace

std::vector<LintFinding> LintDocument(const Image& document) {
    return Linter(document).Run();
}

std::string LintFrameName(const Image& document, int frame) {
    std::string line = FrameListLine(document, frame);
    // Blanks at the end of the list line would otherwise stand between the name and the text that
    // follows it, such as the colon in LintLine.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return "frame " + line;
}

std::string LintLine(const Image& document, const LintFinding& finding) {
    // kLintFile marks a finding about the whole file. It is no frame number, so it must not reach
    // the lookup in LintFrameName.
    if (finding.frame == kLintFile)
        return finding.text;
    return LintFrameName(document, finding.frame) + ": " + finding.text;
}

std::optional<LintFinding> LintFileSize(uint64_t fileSize) {
    constexpr auto kWhole = static_cast<uint64_t>(kImageSize);
    if (fileSize == kWhole)
        return std::nullopt;
    const std::string holds = "the file holds " + std::to_string(fileSize) + " byte" +
                              (fileSize == 1 ? "" : "s") + "; a frame file holds " +
                              std::to_string(kWhole) + ": ";
    // Both cases are findings, not failures: a shorter file is filled up with defaults and the
    // surplus of a longer one is ignored, and the text says which of the two applies.
    return LintFinding{kLintFile,
                       holds + (fileSize < kWhole ? "the rest reads as defaults"
                                                  : "the bytes after them are not read")};
}

}  // namespace velk
