#pragma once

// Whole-file reads and writes with UTF-8 path names, as the document and
// its callers use them: the readers and the safe save of platform/, the
// UTF-8 lengths of codec/.

#include "codec/utf8_text.h"
#include "platform/input_file.h"
#include "platform/safe_save.h"
