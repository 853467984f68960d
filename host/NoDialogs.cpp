#include "NoDialogs.h"

#include "Console.h"

#include <string>

namespace zup::host {

namespace {

// One closer per thread: the hook sees only the windows of the thread that set it.
thread_local ModalBoxCloser* t_closer = nullptr;

std::wstring TextOf(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, &text[0], length + 1)));
    return text;
}

// A message box keeps its text in the static control of this id.
constexpr int kMessageBoxText = 0xFFFF;

}  // namespace

ModalBoxCloser::ModalBoxCloser() noexcept {
    if (t_closer) return;
    hook_ = ::SetWindowsHookExW(WH_CBT, OnCbt, nullptr, ::GetCurrentThreadId());
    if (hook_) t_closer = this;
}

ModalBoxCloser::~ModalBoxCloser() {
    if (!hook_) return;
    ::UnhookWindowsHookEx(hook_);
    t_closer = nullptr;
}

LRESULT CALLBACK ModalBoxCloser::OnCbt(int code, WPARAM wParam, LPARAM lParam) noexcept {
    ModalBoxCloser* self = t_closer;
    if (self && code == HCBT_ACTIVATE) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        ::GetClassNameW(window, cls, 16);
        // The dialog class: message boxes and every other modal box.
        if (std::wstring(cls) == L"#32770") {
            ++self->closed_;
            try {
                std::wstring text = TextOf(window);
                const HWND message = ::GetDlgItem(window, kMessageBoxText);
                if (message) text += L": " + TextOf(message);
                PrintError(L"a box was closed unanswered (--no-dialogs): " + text);
            } catch (...) {
            }
            // As Esc would: an OK-only box ends with OK, any other without its action.
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        }
    }
    return ::CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

}  // namespace zup::host
