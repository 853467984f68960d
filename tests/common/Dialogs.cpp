/*
 * Polls a thread's windows for a visible dialog and reads window texts. WaitForDialog passes a
 * FindState through each enumeration, and FindDialog fills it in.
 */
#include "Dialogs.h"

#include <string>

namespace zup::test {

namespace {

struct FindState {
    HWND found = nullptr;
    HWND owner = nullptr;  // when set: only dialogs owned by it
};

BOOL CALLBACK FindDialog(HWND window, LPARAM lParam) {
    auto* state = reinterpret_cast<FindState*>(lParam);
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    // "#32770" is the system's class name for dialogs.
    if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    if (state->owner && ::GetWindow(window, GW_OWNER) != state->owner) return TRUE;
    state->found = window;
    return FALSE;
}

}  // namespace

HWND WaitForDialog(DWORD threadId, HWND owner) {
    // 3000 rounds of 10 ms: about 30 seconds at least before giving up.
    for (int i = 0; i < 3000; ++i) {
        FindState state{nullptr, owner};
        ::EnumThreadWindows(threadId, FindDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found) return state.found;
        ::Sleep(10);
    }
    return nullptr;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // Cut to the count actually copied, which drops the terminator.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, &text[0], length + 1)));
    return text;
}

}  // namespace zup::test
