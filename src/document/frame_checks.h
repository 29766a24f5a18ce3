#pragma once

// The checks of the segment editor's OK and the BCC dialog's OK, apart from
// the dialogs so that velk-frame's import runs the very same rules. Each
// returns what it refuses; the dialog shows it, velk-frame prints it.

#include <array>
#include <optional>
#include <string>

#include "document/frame_record.h"
#include "document/refusal.h"
#include "res/control_ids.h"

namespace velk {

// The type list entries of a segment.
inline constexpr int kTypeListNone = 0;
inline constexpr int kTypeListConst = 1;
inline constexpr int kTypeListArray = 2;

inline constexpr int kFrameNameChars = 15;
inline constexpr int kSegmentDataChars = 62;
inline constexpr int kSizeFieldChars = 3;
inline constexpr int kMaxFrameLength = 256;
inline constexpr int kMaxArrays = 4;

// One segment's controls as the user left them.
struct SegmentInput {
    int typeList = kTypeListNone;  // -1: no entry selected (read as NONE)
    bool firstOption = true;       // "HEX" / "Convert"
    bool secondOption = false;     // "ASCII" / "None"
    std::string data;
    std::string size;
};

// The segment editor's fields. Texts are bytes (Latin-1).
struct FrameEditorInput {
    std::string name;
    int directionSelection = -1;  // 0 Send, 1 Receive, -1 none
    std::string header;
    std::string immediateResponse;
    std::array<SegmentInput, 8> segments;
    std::string tail;
    EditorBccState bcc;
};

// Stage A builds a zero-filled record from the input, stage B checks it; the
// first failing rule ends the check with its refusal. Header refusals focus
// the header field; the others leave the focus where it is.
Checked<FrameRecord> BuildFrameRecord(const FrameEditorInput& input);

// "BCC Setting": the number of tail items before [BCC] in the tail text, or
// "BCC is not defined in tail".
Checked<int> BccSettingTailItems(const std::string& tailText);

// Segment type from a segment's controls (stage A, step 4.1).
SegmentType SegmentTypeOf(const SegmentInput& s);

// "The %dst Main Frame" ... for frame index n (0..63).
std::string SegmentEditorTitle(int n);

// --- BCC dialog ---

inline constexpr const char* kDefaultRangeText = "H[1]~T[BCC-1]";
inline constexpr const char* kFreshRangeText = "H[1]~T[0]";
inline constexpr int kBccFieldChars = 39;

// The BCC dialog's controls as the user left them.
struct BccDialogInput {
    bool asciiChecked = true;
    int checkedRule = 0;  // 1..8, 0 when no rule button is checked
    int complementSelection = -1;
    std::string range;
    std::string mask;
};

// OK of the dialog: the new state, or what it refuses.
Checked<EditorBccState> AcceptBccSettings(const EditorBccState& current,
                                          const BccDialogInput& input);

BccRange ParseBccRange(const std::string& text);
// The operator and value of a mask text; value keeps `previous` when the
// text after the operator is not one or two characters.
void ParseBccMask(const std::string& text, uint8_t& op, uint8_t& value);

// The field texts the dialog shows for a state.
std::string BccRangeText(const BccRange& range);     // "%c[%d]~%c[%d]", "" when byte 0 is 0
std::string BccMaskText(uint8_t op, uint8_t value);  // "&ff", "" for operator 0

// Rule button ids 803..810 <-> rules 1..8.
inline constexpr int kRuleButtonFirst = bccdlg::kRuleButtonFirst;
inline int RuleButtonId(int rule) {
    return bccdlg::RuleButton(rule);
}
const char* BccRuleButtonText(int rule);  // "Default", "SUM 1", ... nullptr outside 1..8

namespace check_text {
inline constexpr const char* kInputError = "Input Error";
inline constexpr const char* kSegmentCaption = "Input Error:%dth Segment";
inline constexpr const char* kNoConstant = "Constant is not defined.";
inline constexpr const char* kAsciiTooLong = "ASCII Constant's Max input number is 31.";
inline constexpr const char* kInvalidConstant = "Invalid Constant.";
inline constexpr const char* kNoName = "Frame Name is not defined.";
inline constexpr const char* kNoDirection = "Tx/Rx is not selected.";
inline constexpr const char* kArrayUnset = "Data Type is not selected after selecting array.";
inline constexpr const char* kConstUnset = "Data Type is not selected after selecting CONST.";
inline constexpr const char* kNoArrayName = "Not defined in array and constant";
inline constexpr const char* kInvalidArraySize = "Invalid Array Size";
inline constexpr const char* kTooManyArrays = "You must not set array size larger than 4.";
inline constexpr const char* kInvalidSegmentSize = "Invalid Segment Size";
inline constexpr const char* kInvalidArray = "Invalid Array";
inline constexpr const char* kComputerLink = "Computer Link";
inline constexpr const char* kNoBccInTail = "BCC is not defined in tail";
inline constexpr const char* kNoRange = "BCC range is not defined.";
inline constexpr const char* kNoMask = "Mask is not defined.";
}  // namespace check_text

}  // namespace velk
