// zuphost's text out: everything the program prints goes through Write. To a console it goes as
// UTF-16 (WriteConsoleW), so that every character shows whatever the console's code page; to a file
// or a pipe as UTF-8, so that names, paths and tag values survive redirection whole.
#pragma once

#include <string>

namespace zup::host {

enum class Stream { Out, Error };

void Write(Stream stream, const std::wstring& text);

inline void Print(const std::wstring& text) { Write(Stream::Out, text); }
// "zuphost: " and `text`, as a line on standard error.
inline void PrintError(const std::wstring& text) { Write(Stream::Error, L"zuphost: " + text + L"\n"); }

}  // namespace zup::host
