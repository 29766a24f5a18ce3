#pragma once

// The fields in which a module's channel differs from a document: the
// comparison of velk-frame diff, run on the two images of a verify.

#include <cstdint>
#include <string>
#include <vector>

#include "online/verify.h"

namespace velk {

// Lines as diff prints them, with the file on the left and the module on the
// right; frames are named by their index and name in the document (a frame
// the module holds beyond the document's gets the indexes after its last).
// Empty when the module holds what the document defines.
std::vector<std::string> DiffWithModule(const VerifyImages& images, int32_t portIndex);

}  // namespace velk
