// How an encoder's command line is made from a preset: pure text work, no system calls, so that
// every quoting and placeholder rule can be tested on its own.
#pragma once

#include <string>

namespace zup {

// "%d" in a parameter template stands for the destination file, "%s" for the temporary WAV file.
// Both are matched case-sensitively; the templates carry their own quotes.
inline constexpr wchar_t kTempFileSuffix[] = L"_zup_tmp.wav";

// Whether the template names the temporary file, which puts the run in file mode.
bool UsesTempFile(const std::wstring& param) noexcept;

// Whether the template names the destination, so that the encoder is expected to write it.
bool NamesDestination(const std::wstring& param) noexcept;

// The temporary WAV file beside the destination: the destination path with "_zup_tmp.wav" appended.
std::wstring TempPathFor(const std::wstring& destination);

// The program as it goes in front of the parameters: nothing when it is empty; quoted and followed
// by one space when it does not begin with a double quote; otherwise as the user quoted it, with one
// space added when it does not already end with white space, so that the first parameter stays a
// word of its own.
std::wstring QuotedProgram(const std::wstring& program);

// The whole command line. The template is read once, from left to right: each "%d" becomes the
// destination and, when `tempPath` is not empty (file mode), each "%s" the temporary path; what is
// put in is never read again, so a "%d" or "%s" inside a path stays as it is.
std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& param,
                              const std::wstring& destination, const std::wstring& tempPath);

}  // namespace zup
