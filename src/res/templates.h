#pragma once

#include <vector>

#include "res/dialog_template.h"

namespace velk::res {

// Each templates_*.cpp defines its templates; AllDialogTemplates lists them.
extern const DialogTemplate kFrEditorTemplate;
extern const DialogTemplate kAboutBoxTemplate;
extern const DialogTemplate kMonitorGateTemplate;
extern const DialogTemplate kCommReadTemplate;
extern const DialogTemplate kVerifyResultTemplate;
extern const DialogTemplate kCommChangeTemplate;
extern const DialogTemplate kLoopbackTemplate;
extern const DialogTemplate kWorkingStateTemplate;
extern const DialogTemplate kSgEditorTemplate;
extern const DialogTemplate kBccSettingsTemplate;
extern const DialogTemplate kCheckFramesTemplate;
// The frame monitor (templates_monitor.cpp).
extern const DialogTemplate kFrameMonitorTemplate;
extern const DialogTemplate kMonitorStatsTemplate;

// Connection management (templates_connection.cpp).
extern const DialogTemplate kPortTemplate;
extern const DialogTemplate kSelCpuTemplate;

// OS download, flash and mode dialogs (templates_flash.cpp).
extern const DialogTemplate kOsDownloadTemplate;
extern const DialogTemplate kFlashWaitTemplate;
extern const DialogTemplate kWriteLibTemplate;
extern const DialogTemplate kSysInfoTemplate;
extern const DialogTemplate kSetModeTemplate;

const std::vector<const DialogTemplate*>& AllDialogTemplates();

}  // namespace velk::res
