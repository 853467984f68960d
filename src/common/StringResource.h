// String resources of a module.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

// String `id` of `module` in the language the system's resource lookup picks; empty when missing.
inline std::wstring LoadStringResource(HINSTANCE module, UINT id) {
    const wchar_t* text = nullptr;
    // With a zero buffer size LoadStringW hands out a pointer into the resource itself.
    const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return {};
    return std::wstring(text, static_cast<std::size_t>(length));
}

}  // namespace zup
