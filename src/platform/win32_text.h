#pragma once

// Text across the Win32 boundary: the system's wide strings against our
// UTF-8. Built on Windows only.

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::platform {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The system's description of a Win32 error code, in UTF-8 and the user's
// language, without the line end ("Access is denied.").
std::string SystemErrorText(uint32_t code);

}  // namespace velk::platform
