// Text in three forms: UTF-16 (paths, command lines, strings for the host), the process's ANSI code
// page (preset fields, dialog texts) and UTF-8 (everything inside an XML tree). The UTF-8 codec is
// our own and strict; code pages go through MultiByteToWideChar / WideCharToMultiByte.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace xml {

// The document encoding while no declaration has named one.
inline constexpr int EncodingUnknown = -1;

// Strict UTF-8 to UTF-16: units written, or -1 for ill-formed input (only the well-formed
// sequences of the Unicode standard are accepted; no overlong forms, surrogates or code points above
// U+10FFFF). An incomplete last sequence ends the call without failure, and so does a character that
// would not fit: a character of two to four bytes is taken only while it leaves at least one unit
// of the capacity spare.
int DecodeUtf8(const unsigned char* bytes, std::size_t count, wchar_t* out, std::size_t capacity);
// UTF-16 to UTF-8: bytes written, or -1 for a stray surrogate. A lone high surrogate as the last
// unit is dropped; a character that would pass the capacity ends the call.
int EncodeUtf8(const wchar_t* units, std::size_t count, unsigned char* out, std::size_t capacity);

// `length` -1 means up to the terminator; absent text gives an empty string. Ill-formed input keeps
// what was converted before the offending sequence and drops the rest, so a value with a stray byte
// reads as its well-formed beginning rather than as nothing.
std::wstring Utf8ToWide(const char* text, int length = -1);
std::string WideToUtf8(const wchar_t* text, int length = -1);

// Absent or empty text gives an empty result without a system call; a refused conversion gives an
// empty result.
std::wstring CodePageToWide(const char* text, UINT codePage = CP_ACP);
std::string WideToCodePage(const wchar_t* text, UINT codePage = CP_ACP);
inline std::wstring CodePageToWide(const std::string& text, UINT codePage = CP_ACP) {
    return CodePageToWide(text.c_str(), codePage);
}
inline std::string WideToCodePage(const std::wstring& text, UINT codePage = CP_ACP) {
    return WideToCodePage(text.c_str(), codePage);
}

// A zero-terminated UTF-16 copy from CoTaskMemAlloc (the caller frees it), or null for absent
// text or a failed allocation. Empty text gives a buffer holding only the terminator.
wchar_t* CodePageToTaskMemWide(const char* text, UINT codePage = CP_ACP);

// The preset file's two directions: tree text (UTF-8) to a preset field and back.
std::string Utf8ToCodePage(const char* text, UINT codePage = CP_ACP);
std::string CodePageToUtf8(const char* text, UINT codePage = CP_ACP);

// Stores raw document text in the tree's UTF-8: unchanged for 65001, converted from the ANSI code
// page while the encoding is unknown (or 0), from `encoding` otherwise. Always succeeds.
bool ToTreeText(std::string& target, const char* raw, int encoding);

}  // namespace xml
