/*
 * Shows one frame of the working image as form fields and writes it back when OK is accepted.
 * OnInitDialog fills the lists, reads the frame and lays out the segments by type before putting
 * in their stored text. OnCommand routes button clicks and list changes to the handlers. The block
 * check settings are held in bcc_, which OnBccSetting hands to their own dialog and OnOk joins to
 * the other fields. BuildFrameRecord must accept the whole input before StoreTo touches the
 * document, so a refusal or Cancel leaves the frame as it was.
 */
#include "document/ui/segment_editor_dialog.h"

#include "document/frame_checks.h"
#include "document/notation.h"
#include "document/ui/bcc_settings_dialog.h"
#include "document/ui/show_refusal.h"

namespace velk {

namespace {

// The order must agree with the kTypeList constants, because ApplyTypeLayout switches on the index
// of the selected entry.
constexpr const char* kTypeEntries[] = {"NONE", "CONST", "ARRAY"};

// Folds the five stored types into three list entries; the option buttons carry the rest, so
// ConstHex and ConstAscii both give CONST. An unknown code gives -1, which is no entry.
int TypeListIndex(uint16_t type) {
    switch (static_cast<SegmentType>(type)) {
        case SegmentType::None:
            return kTypeListNone;
        case SegmentType::ConstAscii:
        case SegmentType::ConstHex:
            return kTypeListConst;
        case SegmentType::ArrayConvert:
        case SegmentType::ArrayNone:
            return kTypeListArray;
        default:
            return -1;
    }
}

}  // namespace

SgEditorDialog::SgEditorDialog(qt::GuiShell& shell, DocumentState& doc, QWidget* owner,
                               int frameIndex)
    : qt::TemplateDialog("SgEditor", owner), shell_(shell), doc_(doc), frameIndex_(frameIndex) {}

void SgEditorDialog::OnInitDialog() {
    ListReset(sg::kDirection);
    ListAdd(sg::kDirection, "Send");
    ListAdd(sg::kDirection, "Receive");
    LimitText(sg::kName, kFrameNameChars);
    LimitText(sg::kHeader, kMaxHeadTailText);
    LimitText(sg::kImmediateResponse, kFrameNameChars);
    LimitText(sg::kTail, kMaxHeadTailText);
    // Control ids count segments from 1, while the record and input.segments count from 0.
    for (int s = 1; s <= kSegmentCount; ++s) {
        LimitText(sg::Data(s), kSegmentDataChars);
        LimitText(sg::Size(s), kSizeFieldChars);
        ListReset(sg::TypeList(s));
        for (const char* entry : kTypeEntries)
            ListAdd(sg::TypeList(s), entry);
        // A NONE segment that is later given a type thus starts on HEX or Convert; stored types
        // set their own option below.
        Check(sg::FirstOption(s), true);
    }
    setWindowTitle(QString::fromStdString(SegmentEditorTitle(frameIndex_)));

    const FrameRecord r = FrameRecord::From(doc_.document.working, frameIndex_);
    SetItemText(sg::kName, Latin1ToUtf8(r.Name()));
    // The record counts directions from 1: a stored 1 selects Send at index 0 and 2 selects
    // Receive at index 1. A value below 1 selects nothing.
    ListSelect(sg::kDirection, r.Direction() >= 1 ? r.Direction() - 1 : -1);
    // Reads the list selection, so it has to come after ListSelect.
    UpdateImmediateResponseVisibility();
    SetItemText(sg::kHeader, Latin1ToUtf8(HeaderToText(r.Header())));
    if (!r.ImmediateResponse().empty())
        SetItemText(sg::kImmediateResponse, Latin1ToUtf8(r.ImmediateResponse()));

    for (int s = 1; s <= kSegmentCount; ++s) {
        const int k = s - 1;
        const uint16_t type = r.SegmentTypeCode(k);
        const int index = TypeListIndex(type);
        // Must run before the stored text is set, since the layout itself overwrites the data
        // field. It also reads the direction selected above. An unknown type takes the NONE layout
        // while its list stays without a selection.
        ApplyTypeLayout(s, index < 0 ? kTypeListNone : index);
        ListSelect(sg::TypeList(s), index);
        auto checkOption = [&](bool first) {
            Check(sg::FirstOption(s), first);
            Check(sg::SecondOption(s), !first);
        };
        switch (static_cast<SegmentType>(type)) {
            case SegmentType::ConstAscii:
                SetItemText(sg::Data(s), Latin1ToUtf8(r.SegmentText(k)));
                checkOption(false);
                break;
            case SegmentType::ConstHex:
                // A damaged size must not read past the data field.
                SetItemText(sg::Data(s),
                            FormatHexConstant(r.SegmentData(k),
                                              std::min<int>(r.SegmentSize(k), kSegmentDataSize)));
                checkOption(true);
                break;
            case SegmentType::ArrayConvert:
            case SegmentType::ArrayNone:
                // Convert is the first option and None the second, so the stored type alone
                // decides which is checked.
                checkOption(type == static_cast<uint16_t>(SegmentType::ArrayConvert));
                SetItemText(sg::Data(s), Latin1ToUtf8(r.SegmentText(k)));
                SetItemText(sg::Size(s), std::to_string(r.SegmentSize(k)));
                break;
            default:
                break;
        }
    }
    SetItemText(sg::kTail, Latin1ToUtf8(TailToText(r.Tail())));
    // Edits go to this member, not to the document; they reach the frame only through OnOk.
    bcc_ = EditorBccState::FromSettings(r.Bcc());
}

// Shows the controls a type uses and relabels the shared option buttons. It runs both when the
// dialog is filled and when the user picks another type, and in the second case the text it puts
// in the data field is what the user starts from.
void SgEditorDialog::ApplyTypeLayout(int s, int listIndex) {
    switch (listIndex) {
        case kTypeListNone:
            Show(sg::Data(s), false);
            Show(sg::FirstOption(s), false);
            Show(sg::SecondOption(s), false);
            Show(sg::SizeLabel(s), false);
            Show(sg::Size(s), false);
            break;
        case kTypeListConst:
            Show(sg::Data(s), true);
            Show(sg::FirstOption(s), true);
            Show(sg::SecondOption(s), true);
            Show(sg::SizeLabel(s), false);
            Show(sg::Size(s), false);
            SetItemText(sg::FirstOption(s), "HEX");
            SetItemText(sg::SecondOption(s), "ASCII");
            // Drops what the previous type left there, such as the SD or RD of an array.
            SetItemText(sg::Data(s), "");
            break;
        case kTypeListArray: {
            Enable(sg::Data(s), true);
            Show(sg::Data(s), true);
            Show(sg::FirstOption(s), true);
            Show(sg::SecondOption(s), true);
            Show(sg::SizeLabel(s), true);
            Show(sg::Size(s), true);
            SetItemText(sg::FirstOption(s), "Convert");
            SetItemText(sg::SecondOption(s), "None");
            // The default array name follows the direction: SD for Send, RD for Receive. With no
            // direction selected the field keeps its text.
            const int direction = ListSelection(sg::kDirection);
            if (direction == 0)
                SetItemText(sg::Data(s), "SD");
            if (direction == 1)
                SetItemText(sg::Data(s), "RD");
            break;
        }
        default:
            break;
    }
}

void SgEditorDialog::UpdateImmediateResponseVisibility() {
    // Hidden only for Send at index 0; Receive and an empty selection both show the field.
    const bool show = ListSelection(sg::kDirection) != 0;
    Show(sg::kImmediateLabel, show);
    Show(sg::kImmediateResponse, show);
}

void SgEditorDialog::OnCommand(int id, int code) {
    // Each button branch returns for its id whatever the code is, so other notifications of a
    // button do nothing.
    if (id == sg::kOk || id == qt::kIdOk) {
        if (code == qt::kBnClicked)
            OnOk();
        return;
    }
    if (id == sg::kCancel || id == qt::kIdCancel) {
        if (code == qt::kBnClicked)
            EndDialog(0);
        return;
    }
    if (id == sg::kBccSetting) {
        if (code == qt::kBnClicked)
            OnBccSetting();
        return;
    }
    if (id == sg::kDirection) {
        if (code == qt::kSelChange)
            UpdateImmediateResponseVisibility();
        return;
    }
    for (int s = 1; s <= kSegmentCount; ++s) {
        if (id == sg::TypeList(s) && code == qt::kSelChange) {
            ApplyTypeLayout(s, ListSelection(id));
            return;
        }
    }
}

void SgEditorDialog::OnBccSetting() {
    // The tail is parsed as it now stands in the field, not as stored, so the settings dialog
    // works with the current number of items. A tail that cannot be parsed is refused before that
    // dialog opens.
    Checked<int> itemsBefore = BccSettingTailItems(Utf8ToLatin1(GetItemText(sg::kTail)));
    if (!itemsBefore) {
        ShowRefusal(shell_, *this, itemsBefore.Refused());
        return;
    }
    bcc_.tailItemCount = *itemsBefore;
    // bcc_ is passed by reference and changed only on that dialog's OK, so its result needs no
    // handling here.
    RunBccSettings(shell_, doc_, bcc_, this);
}

void SgEditorDialog::OnOk() {
    FrameEditorInput input;
    input.name = Utf8ToLatin1(GetItemText(sg::kName));
    input.directionSelection = ListSelection(sg::kDirection);
    input.header = Utf8ToLatin1(GetItemText(sg::kHeader));
    input.immediateResponse = Utf8ToLatin1(GetItemText(sg::kImmediateResponse));
    for (int s = 1; s <= kSegmentCount; ++s) {
        SegmentInput& seg = input.segments[s - 1];
        // Hidden controls are read as well; the selected type is passed along for BuildFrameRecord
        // to judge them by.
        seg.typeList = ListSelection(sg::TypeList(s));
        seg.firstOption = IsChecked(sg::FirstOption(s));
        seg.secondOption = IsChecked(sg::SecondOption(s));
        seg.data = Utf8ToLatin1(GetItemText(sg::Data(s)));
        seg.size = Utf8ToLatin1(GetItemText(sg::Size(s)));
    }
    input.tail = Utf8ToLatin1(GetItemText(sg::kTail));
    input.bcc = bcc_;

    Checked<FrameRecord> record = BuildFrameRecord(input);
    // The dialog stays open with its fields untouched, and the refusal moves the focus to the
    // control it names, if any.
    if (!record) {
        ShowRefusal(shell_, *this, record.Refused());
        return;
    }
    record->StoreTo(doc_.document.working, frameIndex_);
    EndDialog(1);
}

int RunSegmentEditor(qt::GuiShell& shell, DocumentState& doc, QWidget* owner, int frameIndex) {
    // An index outside 0 to kFrameCount - 1 gives 0, the value Cancel passes to EndDialog, so the
    // caller sees no change.
    if (frameIndex < 0 || frameIndex >= kFrameCount)
        return 0;
    SgEditorDialog dialog(shell, doc, owner, frameIndex);
    return shell.RunModal(dialog);
}

}  // namespace velk
