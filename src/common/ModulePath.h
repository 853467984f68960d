// The path of a loaded module, whole.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

// The full path of `module` (null: the program), or empty when it cannot be read. In UTF-16: the
// ANSI form turns every character of a folder's name that the code page lacks into "?", and then
// names no file at all. The buffer grows until the path fits, since a path cut at MAX_PATH names
// some other file or folder.
inline std::wstring ModuleFilePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};  // longer than any Win32 path
        path.resize(path.size() * 2);
    }
}

}  // namespace zup
