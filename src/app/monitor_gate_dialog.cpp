/*
 * Lets the user pick the slot and channel to monitor: the dialog fills its controls from
 * state_.monitorSelection and writes back only on OK, so Cancel leaves the selection as it was.
 */
#include "app/monitor_gate_dialog.h"

#include "online/ui/slot_target_dialog.h"

namespace velk {

using namespace monitor_gate_id;

MonitorGateDialog::MonitorGateDialog(AppState& state, QWidget* parent)
    : qt::TemplateDialog("MONITORGATE", parent), state_(state) {}

void MonitorGateDialog::OnInitDialog() {
    FillSlotList(*this, kSlotList, "LINK ");
    const MonitorSelection& sel = state_.monitorSelection;
    // A stored slot of kSlotCount or more has no entry in the list, so -1 is passed instead of an
    // index.
    ListSelect(kSlotList, sel.slot < kSlotCount ? sel.slot : -1);
    const bool rs232 = sel.channel == kChannel232;
    Check(kRs232c, rs232);
    Check(kRs422, !rs232);
    Focus(kSlotList);
}

void MonitorGateDialog::OnCommand(int id, int code) {
    if (id == qt::kIdOk) {
        MonitorSelection& sel = state_.monitorSelection;
        const int slot = ListSelection(kSlotList);
        // The list always holds a selection; without one the stored slot stays.
        if (slot >= 0)
            sel.slot = static_cast<uint16_t>(slot);
        sel.channel = IsChecked(kRs232c) ? kChannel232 : kChannel422;
        // The choice also becomes the current channel of the general choices, not just the
        // monitor's.
        state_.choices.currentChannel = sel.channel;
        sel.valid = 1;
        EndDialog(1);
    } else if (id == qt::kIdCancel) {
        EndDialog(0);
    }
}

int RunMonitorGate(qt::GuiShell& gui, AppState& state, QWidget* owner) {
    MonitorGateDialog dialog(state, owner);
    return gui.RunModal(dialog);
}

}  // namespace velk
