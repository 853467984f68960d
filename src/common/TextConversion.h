// UTF-16 and a code page, for the stand-ins and the tests, which meet the add-in only through the
// contract (the add-in's own conversions are xml/Transcoding.h). One rule both ways: the whole text
// is converted, embedded zeros included; a character the target lacks becomes its default
// character; a conversion the system refuses (with MB_ERR_INVALID_CHARS, ill-formed input) gives an
// empty result.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

inline std::wstring Widen(std::string_view text, UINT codePage = CP_ACP, DWORD flags = 0) {
    const int size = static_cast<int>(text.size());
    const int n = size > 0 ? ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0) : 0;
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    const int written = ::MultiByteToWideChar(codePage, flags, text.data(), size, &out[0], n);
    out.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return out;
}

inline std::string Narrow(std::wstring_view text, UINT codePage = CP_ACP) {
    const int size = static_cast<int>(text.size());
    const int n = size > 0 ? ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr) : 0;
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    const int written = ::WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return out;
}
