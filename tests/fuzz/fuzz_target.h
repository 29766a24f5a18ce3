#pragma once

// One fuzz entry point per file. Built with libFuzzer each file is its own
// program; built with the normal compiler every target registers itself
// with the replay driver, which runs the corpus files through it.

#include <cstddef>
#include <cstdint>

#if VELK_FUZZ_LIBFUZZER
#define VELK_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
namespace velk::fuzz {
using TargetFunction = int (*)(const uint8_t* data, size_t size);
bool RegisterTarget(const char* name, TargetFunction function);
}  // namespace velk::fuzz
#define VELK_FUZZ_TARGET(name)                                   \
    static int FuzzOne_##name(const uint8_t* data, size_t size); \
    [[maybe_unused]] static const bool registered_##name =       \
        ::velk::fuzz::RegisterTarget(#name, FuzzOne_##name);     \
    static int FuzzOne_##name(const uint8_t* data, size_t size)
#endif

// A property that must hold; a breach is a finding, so it ends the run.
#define FUZZ_CHECK(cond)                                          \
    do {                                                          \
        if (!(cond)) {                                            \
            ::velk::fuzz::CheckFailed(#cond, __FILE__, __LINE__); \
        }                                                         \
    } while (0)

namespace velk::fuzz {
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);
}
