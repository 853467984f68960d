// The system's text for an error code, as FormatMessage gives it.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

// The message of `code` without its line end, or empty when the system has none. The buffer that
// FormatMessage allocates is freed on every way out.
inline std::wstring SystemMessageText(DWORD code) {
    struct LocalText {
        wchar_t* p = nullptr;
        ~LocalText() {
            if (p) ::LocalFree(p);
        }
    } text;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text.p), 0, nullptr);
    std::wstring message = n && text.p ? std::wstring(text.p, n) : std::wstring();
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

// "The system's text (error N)", without a closing full stop, or "error N" where the system has no
// text for it: how a report names the reason a system call failed.
inline std::wstring SystemErrorReason(DWORD code) {
    std::wstring text = SystemMessageText(code);
    while (!text.empty() && (text.back() == L'.' || text.back() == L' ')) text.pop_back();
    const std::wstring number = L"error " + std::to_wstring(code);
    return text.empty() ? number : text + L" (" + number + L")";
}

}  // namespace zup
