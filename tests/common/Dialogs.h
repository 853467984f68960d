// Finding the dialogs a test drives: those of one thread, which may belong to another process.
#pragma once

#include <windows.h>

#include <string>

namespace zup::test {

// The first visible dialog of thread `threadId` (owned by `owner`, when given) once it shows. The
// wait is bounded, so a dialog that never shows fails the test instead of hanging it; null then.
HWND WaitForDialog(DWORD threadId, HWND owner = nullptr);

// The whole text of a window or dialog item.
std::wstring WindowText(HWND window);

}  // namespace zup::test
