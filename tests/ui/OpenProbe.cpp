// Stands in for a web page, or for the browser that opens one: each run leaves one line in
// "<this program>.opened", "opened" and the command line's arguments, so that a test sees that, how
// often and with what the link opened its address.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    wchar_t path[MAX_PATH + 16];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    lstrcpyW(path + n, L".opened");
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, "opened", 6, &written, nullptr);
    if (*arguments) {
        ::WriteFile(file, " ", 1, &written, nullptr);
        ::WriteFile(file, arguments, static_cast<DWORD>(std::strlen(arguments)), &written, nullptr);
    }
    ::WriteFile(file, "\n", 1, &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
