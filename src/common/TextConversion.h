// Text in its three forms: UTF-16 (the system's and the host's: paths, command lines, preset fields,
// dialog texts), UTF-8 (files, pipes, everything inside an XML tree) and a code page (what the
// contract's tag names and older files hold, usually the ANSI code page). The one home of the
// conversions between them, for the add-in, the stand-ins and the tests, with one set of rules:
// - the whole given text is converted, embedded zeros included; empty text gives empty text, without
//   a call to the system;
// - what the source cannot mean (bytes that form no character of its encoding, a stray surrogate)
//   becomes U+FFFD, or a code page's default character, and the text around it is kept;
// - a character that the target code page lacks becomes its default character ("?");
// - nothing is lost quietly: a result that cannot be stored throws std::bad_alloc, and a code page
//   the system does not know throws std::invalid_argument.
// UTF-8 goes through the codec below, so that it reads the same on every system; other code pages go
// through MultiByteToWideChar and WideCharToMultiByte.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zup {

std::wstring Widen(std::string_view text, UINT codePage = CP_ACP);
std::string Narrow(std::wstring_view text, UINT codePage = CP_ACP);

// Whether `text` is well-formed UTF-8 (the Unicode standard's table: no overlong forms, surrogates,
// code points above U+10FFFF or cut-off sequences).
bool IsWellFormedUtf8(std::string_view text) noexcept;
// Whether the code page has a character of its own for every character of `text` (no default
// character, no near likeness in its place).
bool CodePageSpells(std::wstring_view text, UINT codePage = CP_ACP) noexcept;

// Whether the bytes of `character` are one character of `codePage` that one UTF-16 unit spells,
// and that unit in `unit`. Strict: bytes that the code page does not define, a character cut short,
// more than one character or one that needs a surrogate pair give false.
bool WidenCharacter(std::string_view character, wchar_t& unit, UINT codePage = CP_ACP) noexcept;

// The code page of text that does not say its encoding: UTF-8 when it is well-formed UTF-8 (text in
// another encoding hardly ever is, once it holds anything beyond ASCII), else the ANSI code page.
inline UINT Utf8OrAnsiCodePage(std::string_view text) noexcept {
    return IsWellFormedUtf8(text) ? CP_UTF8 : CP_ACP;
}

// The UTF-8 codec on buffers, strict: only the well-formed sequences of the standard's table.
// DecodeUtf8 gives the units written, or -1 for ill-formed input; an incomplete last sequence ends
// the call without failure, and so does a character that would not fit (a character of two to four
// bytes is taken only while it leaves at least one unit of the capacity spare).
int DecodeUtf8(const unsigned char* bytes, std::size_t count, wchar_t* out, std::size_t capacity);
// EncodeUtf8 gives the bytes written, or -1 for a stray surrogate. A lone high surrogate as the last
// unit is dropped; a character that would pass the capacity ends the call.
int EncodeUtf8(const wchar_t* units, std::size_t count, unsigned char* out, std::size_t capacity);

}  // namespace zup
