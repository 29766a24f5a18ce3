#pragma once

#include <cstddef>
#include <string>

#include "platform/input_file.h"

namespace velk {

// Every byte of a regular file, read once; refused (the result says why)
// when it cannot be opened or read whole (a folder, a FIFO, a missing name,
// a file that changed its size while it was read) or is longer than maxSize,
// which is looked at before anything is read.
InputRead ReadWholeFile(const std::string& utf8Path, size_t maxSize = kMaxInputFileBytes);

}  // namespace velk
