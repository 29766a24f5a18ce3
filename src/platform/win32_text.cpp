/*
 * Converts between UTF-8 and UTF-16 with two calls each, one to measure and one to fill, and words
 * Win32 error codes through the same conversion.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace velk::platform {

std::wstring WideFromUtf8(std::string_view utf8) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here.
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::string SystemErrorText(uint32_t code) {
    wchar_t* text = nullptr;
    // The system allocates this buffer and stores its address in text, hence the cast; LocalFree
    // releases it after the copy. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
    // arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' '))
        wide.pop_back();
    if (wide.empty())
        return "system error " + std::to_string(code);
    return Utf8FromWide(wide);
}

}  // namespace velk::platform
