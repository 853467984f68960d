// UTF-16 text of the stand-in in another encoding: the ANSI code page for tag names, which reach the
// add-in as the player hands them over, and UTF-8 for output to files and pipes.
#pragma once

#include <windows.h>

#include <string>

// Characters that `codePage` lacks become its default character.
inline std::string NarrowText(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], n, nullptr, nullptr);
    return out;
}
