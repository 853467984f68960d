// zuphost's text out: everything the program prints goes through Write. To a console it goes as
// UTF-16 (WriteConsoleW), so that every character shows whatever the console's code page; to a file
// or a pipe as UTF-8, so that names, paths and tag values survive redirection whole.
#pragma once

#include <string>

namespace zup::host {

enum class StdStream { Out, Error };

void Write(StdStream stream, const std::wstring& text);

inline void Print(const std::wstring& text) { Write(StdStream::Out, text); }
// "zuphost: " and `text`, as a line on standard error.
inline void PrintError(const std::wstring& text) { Write(StdStream::Error, L"zuphost: " + text + L"\n"); }

}  // namespace zup::host
