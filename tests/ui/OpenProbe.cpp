// Stands in for a web page: opening it through the shell leaves one line in "<this program>.opened",
// so that a test sees that, and how often, the link opened its address.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t path[MAX_PATH + 16];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    lstrcpyW(path + n, L".opened");
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, "opened\n", 7, &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
