#pragma once

// The fields in which a module's channel differs from a document, named as
// the editor names them: the panel's labels for the basic parameters and the
// frame information ("Delay Time", "Tx/Rx", "SG2", "Tailer"), the segment
// editor's and BCC dialog's for what the panel does not show ("Frame Name",
// "Immediate Response", "BCC Range"). Used by the editor's Verify and by
// velk-frame verify, so both say a difference alike.

#include <string>
#include <vector>

#include "online/verify.h"

namespace velk {

// One line a differing field, the module's value and the file's labelled:
//   Delay Time: module 20, file 30
//   frame 4 "POLL": Header: module "[ENQ][1]", file "[ENQ][0]"
//   frame 7 "F7": defined in the file only
// Frames are numbered as the frame list numbers them, by the document's
// record (a frame the module holds beyond the document's gets the numbers
// after its last), and named as import and diff name them. Texts of the
// document are in quotes, control characters as \xNN.
// Empty when the module holds what the document defines.
std::vector<std::string> DiffWithModule(const VerifyImages& images);

}  // namespace velk
