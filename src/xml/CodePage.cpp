/*
 * Converts zero-terminated text between a code page and UTF-16 with two system calls, one to
 * measure and one to fill. The first two functions return strings, the third a task-memory buffer
 * that its caller owns.
 */
#include "xml/Transcoding.h"

#include <objbase.h>

namespace xml {

std::wstring CodePageToWide(const char* text, UINT codePage) {
    if (!text || !*text) return {};
    const int needed = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    const int written = ::MultiByteToWideChar(codePage, 0, text, -1, out.data(), needed);
    // With length -1 the count includes the terminator: "abc" measures 4 and is cut to 3.
    out.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);
    return out;
}

std::string WideToCodePage(const wchar_t* text, UINT codePage) {
    if (!text || !*text) return {};
    const int needed = ::WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    const int written = ::WideCharToMultiByte(codePage, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);
    return out;
}

wchar_t* CodePageToTaskMemWide(const char* text, UINT codePage) {
    if (!text) return nullptr;
    const int needed = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    // A refused conversion still gets one unit for the terminator, so null is left for absent text
    // or a failed allocation.
    const int units = needed > 0 ? needed : 1;
    auto* buffer = static_cast<wchar_t*>(::CoTaskMemAlloc(static_cast<SIZE_T>(units) * sizeof(wchar_t)));
    if (!buffer) return nullptr;
    buffer[0] = L'\0';
    if (needed > 0) ::MultiByteToWideChar(codePage, 0, text, -1, buffer, needed);
    return buffer;
}

}  // namespace xml
