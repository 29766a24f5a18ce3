/*
 * Gathers the addresses of twenty dialog templates into one list, so that code can go through them
 * all without naming each.
 */
#include "res/templates.h"

namespace velk::res {

// Add a template here when its file defines it.
const std::vector<const DialogTemplate*>& AllDialogTemplates() {
    // Built on the first call and kept until the program ends. It stores addresses only, so
    // building it does not read the templates.
    static const std::vector<const DialogTemplate*> all = {
        &kFrEditorTemplate,    &kAboutBoxTemplate,     &kMonitorGateTemplate,
        &kCommReadTemplate,    &kVerifyResultTemplate, &kCommChangeTemplate,
        &kLoopbackTemplate,    &kWorkingStateTemplate, &kSgEditorTemplate,
        &kBccSettingsTemplate, &kCheckFramesTemplate,  &kPortTemplate,
        &kSelCpuTemplate,      &kFrameMonitorTemplate, &kMonitorStatsTemplate,
        &kOsDownloadTemplate,  &kFlashWaitTemplate,    &kWriteLibTemplate,
        &kSysInfoTemplate,     &kSetModeTemplate,
    };
    return all;
}

}  // namespace velk::res
