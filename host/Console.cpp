/*
 * Asks GetConsoleMode what kind of handle the stream has and picks one of two write loops by the
 * answer. Both loops carry on after a partial write and give up quietly on the first error, so
 * callers are not told of lost output.
 */
#include "Console.h"

#include "common/TextConversion.h"

#include <windows.h>

#include <algorithm>

namespace zup::host {

namespace {

// A console takes UTF-16 as it is. Written in pieces, none of which ends inside a surrogate pair.
void WriteConsoleText(HANDLE console, const std::wstring& text) {
    constexpr std::size_t kPiece = 8192;
    for (std::size_t done = 0; done < text.size();) {
        std::size_t n = std::min(kPiece, text.size() - done);
        // A piece that stops before the end of the text leaves a trailing high surrogate to the
        // next piece: with one at index 8191, the first piece is 8191 units long.
        if (done + n < text.size() && IS_HIGH_SURROGATE(text[done + n - 1])) --n;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data() + done, static_cast<DWORD>(n), &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

void WriteBytes(HANDLE file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

}  // namespace

void Write(StdStream stream, const std::wstring& text) {
    const HANDLE out = ::GetStdHandle(stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        WriteConsoleText(out, text);
    } else {
        WriteBytes(out, Narrow(text, CP_UTF8));
    }
}

}  // namespace zup::host
