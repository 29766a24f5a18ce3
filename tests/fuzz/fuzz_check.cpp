// The check of a libFuzzer build: report and abort, so the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

namespace velk::fuzz {

void CheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace velk::fuzz
