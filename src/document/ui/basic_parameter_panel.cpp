/*
 * Copies the working image into the panel's controls and back, and keeps dependent controls in
 * step while the user edits. FillLists and FillStationList have to run before ShowDocument, which
 * selects entries in those lists but fills only the Type and frame lists itself. StorePanel writes
 * in a fixed order and can stop at the time settings. Line type is 1-based in the image and
 * 0-based in the list, and the Init Command edit is enabled only for line type 2 on the RS-232
 * channel.
 */
#include "document/ui/basic_parameter_panel.h"

#include "document/notation.h"

#include <QWidget>

#include "document/frame_record.h"
#include "document/frame_summary.h"

namespace velk {

namespace {

using namespace panel_id;

void FillList(qt::ControlHost& panel, int id, const std::vector<std::string>& entries) {
    // Emptied first, so that filling again replaces the entries instead of doubling them.
    panel.ListReset(id);
    for (const std::string& e : entries)
        panel.ListAdd(id, e);
}

template <size_t N>
void FillList(qt::ControlHost& panel, int id, const std::array<const char*, N>& entries) {
    panel.ListReset(id);
    for (const char* e : entries)
        panel.ListAdd(id, e);
}

// Selects index when the list has that entry, otherwise clears the selection.
void SelectIfPresent(qt::ControlHost& panel, int id, int index) {
    // A stored station of 0xFF, which StorePanel writes for no selection, lies outside the 32
    // entries and so shows as no selection.
    panel.ListSelect(id, index >= 0 && index < panel.ListCount(id) ? index : -1);
}

void EnableInitCommand(qt::ControlHost& panel, bool on) {
    panel.Enable(kInitCommand, on);
    panel.Enable(kInitCommandLabel, on);
}

void ShowFrameInfoTexts(qt::ControlHost& panel, const FrameInfoTexts& t) {
    panel.SetItemText(kTxRx, t.txRx);
    panel.SetItemText(kHeader, t.header);
    // Relies on the segment controls having consecutive ids.
    for (int k = 0; k < kSegmentCount; ++k)
        panel.SetItemText(kFirstSegment + k, t.segments[k]);
    panel.SetItemText(kTailer, t.tailer);
    // Without a block check text the control keeps what it already shows.
    if (t.bcc)
        panel.SetItemText(kBcc, *t.bcc);
}

int ImageChannel(const DocumentState& state) {
    return state.document.working.U16(doc::kChannel);
}

}  // namespace

void FillLists(qt::ControlHost& panel) {
    panel.ListReset(kBaudrate);
    for (const BaudEntry& e : BaudTable)
        panel.ListAdd(kBaudrate, e.text);
    FillList(panel, kDataBit, kDataBitEntries);
    FillList(panel, kParity, kParityEntries);
    FillList(panel, kStopBit, kStopBitEntries);
}

void FillStationList(qt::ControlHost& panel) {
    panel.ListReset(kStation);
    for (int i = 0; i < 32; ++i)
        panel.ListAdd(kStation, StationEntry(i));
    panel.ListSelect(kStation, 0);
}

void ShowDocument(const DocumentState& state, qt::ControlHost& panel) {
    const Image& image = state.document.working;
    const int channel = image.U16(doc::kChannel);
    const int lineType = image.U16(doc::kLineType);

    SelectIfPresent(panel, kStation, image.U8(doc::kStation));

    // Any value other than 0 shows as the 16x20 choice, whereas StorePanel writes only 0 or 1.
    const bool small = image.U8(doc::kMonitorEntry) == 0;
    panel.Check(kMonitor4x32, small);
    panel.Check(kMonitor16x20, !small);

    // The entries depend on the channel, so the list is rebuilt before selecting. A stored line
    // type of 0 becomes index -1 and clears the selection.
    FillList(panel, kType, LineTypeEntries(channel));
    SelectIfPresent(panel, kType, lineType - 1);

    panel.SetItemText(kInitCommand, Latin1ToUtf8(image.Text(doc::kInitCommand, 21)));
    EnableInitCommand(panel, lineType == 2 && channel == kChannel232);

    // No frame is selected after this function, so details of an earlier one must not stay
    // visible.
    ShowFrameInfoTexts(panel, BlankFrameInfo());

    const CommFormatSelection s = DecodeCommFormat(image.U16(doc::kCommFormat));
    panel.ListSelect(kBaudrate, s.baud);
    panel.ListSelect(kDataBit, s.dataBit);
    panel.ListSelect(kParity, s.parity);
    panel.ListSelect(kStopBit, s.stopBit);

    panel.ListReset(kFrameList);
    for (int i = 0; i < kFrameCount; ++i)
        panel.ListAdd(kFrameList, FrameListLine(image, i));
    panel.ListSelect(kFrameList, -1);

    panel.Check(kRs232Side, channel == kChannel232);
    panel.Check(kRs422Side, channel == kChannel422);

    panel.SetItemText(kResponseWait, std::to_string(image.U8(doc::kResponseWait)));
    panel.SetItemText(kDelayTime, std::to_string(image.U8(doc::kDelayTime)));
    panel.SetItemText(kCharWait, std::to_string(image.U8(doc::kCharWait)));
}

void ShowDocument(const DocumentState& state, platform::WindowRef mainWindow) {
    auto* window = static_cast<QWidget*>(mainWindow);
    // A null window, or one without a suitable form, leaves everything as it was.
    if (!window)
        return;
    // The window may be the panel itself or hold it as its central form.
    qt::ControlHost* host = dynamic_cast<qt::ControlHost*>(window);
    if (!host)
        host = window->findChild<qt::TemplateForm*>();
    if (host)
        ShowDocument(state, *host);
}

bool StorePanel(DocumentState& state, qt::ControlHost& panel, platform::Shell& shell,
                platform::WindowRef owner) {
    Image& image = state.document.working;

    const int station = panel.ListSelection(kStation);
    // No selection is stored as 0xFF, since 0 is a real station.
    image.SetU8(doc::kStation, station < 0 ? 0xFF : static_cast<uint8_t>(station));

    image.SetU8(doc::kMonitorEntry, panel.IsChecked(kMonitor4x32) ? 0 : 1);

    // No selection is -1, so it is stored as line type 0.
    const int lineType = panel.ListSelection(kType) + 1;
    image.SetU16(doc::kLineType, static_cast<uint16_t>(lineType));

    // The channel comes from the image, which the channel buttons update at once. In other modes
    // the stored command is left alone.
    if (lineType == 2 && image.U16(doc::kChannel) == kChannel232) {
        // Conversion comes before the cut, so the limit counts single-byte characters and cannot
        // split a UTF-8 sequence.
        image.SetText(doc::kInitCommand, 21,
                      Utf8ToLatin1(panel.GetItemText(kInitCommand)).substr(0, kInitCommandStored));
    }

    CommFormatSelection s;
    s.baud = panel.ListSelection(kBaudrate);
    s.dataBit = panel.ListSelection(kDataBit);
    s.parity = panel.ListSelection(kParity);
    s.stopBit = panel.ListSelection(kStopBit);
    image.SetU16(doc::kCommFormat, EncodeCommFormat(s));

    // Must stay in the order of kTimeSettingRules, because the same index picks the edit, its
    // value and its limit.
    constexpr int kTimeIds[kTimeSettingCount] = {kResponseWait, kDelayTime, kCharWait};
    TimeSettingValues times;
    for (int i = 0; i < kTimeSettingCount; ++i)
        times[i] = ReadTimeEdit(panel.GetItemText(kTimeIds[i]));
    // With 60 as response wait, above its limit of 50, nothing is stored and that edit turns to
    // "0", while valid edits keep their text. The caller must store again to save the corrected
    // values.
    if (!StoreTimeSettings(image, times)) {
        shell.Message(owner, kTimeOutOfRange, std::nullopt, platform::Icon::Information);
        for (int i = 0; i < kTimeSettingCount; ++i) {
            if (!TimeSettingInRange(i, times[i]))
                panel.SetItemText(kTimeIds[i], "0");
        }
        return false;
    }
    image.SetU16(doc::kChannel, panel.IsChecked(kRs232Side) ? kChannel232 : kChannel422);
    return true;
}

void ShowFrameInfo(const DocumentState& state, qt::ControlHost& panel, int frame) {
    if (frame < 0 || frame >= kFrameCount)
        return;
    ShowFrameInfoTexts(panel, DescribeFrame(state.document.working, frame));
}

void RefreshFrameLine(const DocumentState& state, qt::ControlHost& panel, int frame) {
    if (frame < 0 || frame >= kFrameCount)
        return;
    // Deleting and inserting at the same index replaces the line without shifting the later
    // frames. The selection is then set again, as its line was removed.
    panel.ListDelete(kFrameList, frame);
    panel.ListInsert(kFrameList, frame, FrameListLine(state.document.working, frame));
    panel.ListSelect(kFrameList, frame);
    ShowFrameInfo(state, panel, frame);
    panel.Focus(kFrameList);
}

void SelectRs232Side(DocumentState& state, qt::ControlHost& panel) {
    panel.Check(kRs232Side, true);
    panel.Check(kRs422Side, false);
    // Only a real change of channel resets the Type list, so pressing the button already in force
    // keeps the chosen type.
    if (ImageChannel(state) == kChannel422) {
        state.document.working.SetU16(doc::kChannel, kChannel232);
        FillList(panel, kType, LineTypeEntriesAfterSwitch232());
        panel.ListSelect(kType, 0);
    }
}

void SelectRs422Side(DocumentState& state, qt::ControlHost& panel) {
    panel.Check(kRs232Side, false);
    panel.Check(kRs422Side, true);
    if (ImageChannel(state) == kChannel232) {
        state.document.working.SetU16(doc::kChannel, kChannel422);
        FillList(panel, kType, LineTypeEntries(kChannel422));
        panel.ListSelect(kType, 0);
        // The init command does not apply on this channel, whichever type is chosen next.
        EnableInitCommand(panel, false);
    }
}

void TypeSelectionChanged(const DocumentState& state, qt::ControlHost& panel) {
    // List index 1 is line type 2. The list is asked instead of the image, which gets the new type
    // only in StorePanel.
    EnableInitCommand(panel, panel.ListSelection(kType) == 1 && ImageChannel(state) == kChannel232);
}

}  // namespace velk
