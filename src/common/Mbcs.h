// Multibyte-aware scans of ANSI text: a trail byte of a double-byte character is never taken for
// an ASCII character.
#pragma once

#include <windows.h>

namespace zup {

// The first `c` (an ASCII character) in `text` at a character boundary, or null.
inline const char* FindMbcs(const char* text, char c) noexcept {
    for (const char* p = text; *p; ++p) {
        if (*p == c) return p;
        if (::IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) ++p;
    }
    return nullptr;
}

}  // namespace zup
