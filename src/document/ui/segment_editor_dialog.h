#pragma once

// The frame segment editor ("SgEditor"): edits one frame of the working image.

#include <QWidget>
#include <array>

#include "document/document_state.h"
#include "document/frame_record.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

namespace velk {

// Ids of the "SgEditor" template.
namespace sg {
inline constexpr int kName = 200;
inline constexpr int kDirection = 201;
inline constexpr int kImmediateResponse = 202;
inline constexpr int kHeader = 203;
inline constexpr int kImmediateLabel = 210;
inline constexpr int kTail = 280;
inline constexpr int kBccSetting = 281;
inline constexpr int kOk = 282;
inline constexpr int kCancel = 283;
inline constexpr int kControlWord = 284;
// Segment s = 1..8.
constexpr int TypeList(int s) {
    return 194 + 10 * s;
}
constexpr int SizeLabel(int s) {
    return 195 + 10 * s;
}
constexpr int Data(int s) {
    return 196 + 10 * s;
}
constexpr int FirstOption(int s) {
    return 197 + 10 * s;
}  // "HEX" / "Convert"
constexpr int SecondOption(int s) {
    return 198 + 10 * s;
}  // "ASCII" / "None"
constexpr int Size(int s) {
    return 199 + 10 * s;
}
inline constexpr std::array<int, 8> kGroupBoxes = {101, 102, 109, 115, 121, 128, 134, 140};
}  // namespace sg

class SgEditorDialog : public qt::TemplateDialog {
    Q_OBJECT
  public:
    SgEditorDialog(qt::GuiShell& shell, DocumentState& doc, QWidget* owner, int frameIndex);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

    int FrameIndex() const { return frameIndex_; }
    EditorBccState& BccState() { return bcc_; }

  private:
    void ApplyTypeLayout(int s, int listIndex);
    void UpdateImmediateResponseVisibility();
    void OnBccSetting();
    void OnOk();

    qt::GuiShell& shell_;
    DocumentState& doc_;
    int frameIndex_;
    EditorBccState bcc_;
};

// Runs "SgEditor" on frame frameIndex (0..63) of the working image.
int RunSegmentEditor(qt::GuiShell& shell, DocumentState& doc, QWidget* owner, int frameIndex);

}  // namespace velk
