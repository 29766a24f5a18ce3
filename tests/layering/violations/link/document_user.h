#pragma once

// The link takes nothing of the document, and no folder the table lacks.
#include "document/frame_document.h"
#include "tools/clock_probe.h"
