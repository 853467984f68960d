// Multibyte-aware scans of ANSI text: a trail byte of a double-byte character is never taken for
// an ASCII character.
#pragma once

#include <windows.h>

#include <cstring>

// Whether the ASCII text `needle` occurs in `text` at a character boundary.
inline bool ContainsMbcs(const char* text, const char* needle) noexcept {
    const std::size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        if (std::strncmp(p, needle, n) == 0) return true;
        if (::IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) ++p;
    }
    return false;
}
