// The file a loaded module was loaded from.
#pragma once

#include <windows.h>

#include <string>

// The module's whole path, or empty when it cannot be read. In UTF-16: the ANSI form turns every
// character of the folder's name that the code page lacks into "?", and then names no file at all.
// A path cut at the end of a MAX_PATH buffer would still end in some "." (of a folder, say), and a
// file derived from it would be another folder's file (the preset file, read at attach and
// overwritten at detach); so the buffer grows until the path fits.
inline std::wstring ModuleFilePath(HINSTANCE instance) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(instance, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};  // longer than any Win32 path
        path.resize(path.size() * 2);
    }
}
