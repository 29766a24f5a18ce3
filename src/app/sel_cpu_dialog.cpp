/*
 * Chooses between CPU A (cpuMode 1) and CPU B (cpuMode 2); any stored mode but 1 opens on B, and
 * only OK writes the choice back.
 */
#include "app/sel_cpu_dialog.h"

namespace velk {

SelCpuDialog::SelCpuDialog(ConnectSettings& settings, QWidget* parent)
    : TemplateDialog("SEL_CPU", parent), settings_(settings) {}

void SelCpuDialog::OnInitDialog() {
    if (settings_.cpuMode == 1)
        Check(sel_cpu_id::kCpuA, true);
    else
        Check(sel_cpu_id::kCpuB, true);
}

void SelCpuDialog::OnCommand(int id, int code) {
    if (id == qt::kIdOk) {
        settings_.cpuMode = IsChecked(sel_cpu_id::kCpuA) ? 1 : 2;
        EndDialog(1);
    } else if (id == qt::kIdCancel) {
        EndDialog(0);
    }
}

}  // namespace velk
