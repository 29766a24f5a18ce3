#pragma once

// The basic parameter panel and the frame list: the body of the main window.
// The controls are not bound to the image: ShowDocument copies the working
// image into them and StorePanel copies them back. Only the channel buttons
// change the image at once.

#include <string>

#include "document/document_state.h"
#include "document/time_settings.h"
#include "platform/qt/template_form.h"
#include "platform/shell.h"
#include "res/control_ids.h"

namespace velk {

// The Init Command edit takes 23 characters; 20 of them are stored.
inline constexpr int kInitCommandEditLimit = 23;
inline constexpr int kInitCommandStored = 20;

// Baudrate, Data Bit, Parity and Stop Bit get their fixed entries.
void FillLists(qt::ControlHost& panel);
// Station list "00".."31", entry 0 selected.
void FillStationList(qt::ControlHost& panel);

void ShowDocument(const DocumentState& doc, qt::ControlHost& panel);
// For callers that hold only the main window (a read from the module).
void ShowDocument(const DocumentState& doc, platform::WindowRef mainWindow);

// false when a time setting was out of range: the message is shown, each
// offending edit reads 0, and the times and the channel keep their old values
// while everything before them has been stored.
bool StorePanel(DocumentState& doc, qt::ControlHost& panel, platform::Shell& shell,
                platform::WindowRef owner);

void ShowFrameInfo(const DocumentState& doc, qt::ControlHost& panel, int frame);

// Line `frame` of the frame list again from the image, selected, its
// information shown and the list focused (after editing or clearing it).
void RefreshFrameLine(const DocumentState& doc, qt::ControlHost& panel, int frame);

// The channel buttons (611, 612) and the Type selection change (173, 1).
// The channel online operations use is the caller's to set.
void SelectRs232Side(DocumentState& doc, qt::ControlHost& panel);
void SelectRs422Side(DocumentState& doc, qt::ControlHost& panel);
void TypeSelectionChanged(const DocumentState& doc, qt::ControlHost& panel);

}  // namespace velk
