// How an encoder's command line is made from a preset: pure text work, no system calls, so that
// every quoting and placeholder rule can be tested on its own.
#pragma once

#include <string>

// "%d" in a parameter template stands for the destination file, "%s" for the temporary WAV file.
// Both are matched case-sensitively; the templates carry their own quotes.
inline constexpr wchar_t kDestinationPlaceholder[] = L"%d";
inline constexpr wchar_t kTempFilePlaceholder[] = L"%s";
inline constexpr wchar_t kTempFileSuffix[] = L"_zup_tmp.wav";

// Whether the template names the temporary file, which puts the run in file mode.
bool UsesTempFile(const std::wstring& param) noexcept;

// Whether the template names the destination, so that the encoder is expected to write it.
bool NamesDestination(const std::wstring& param) noexcept;

// The temporary WAV file beside the destination: the destination path with "_zup_tmp.wav" appended.
std::wstring TempPathFor(const std::wstring& destination);

// Replaces every non-overlapping `placeholder` from left to right, going on behind each inserted
// text, so that a replacement never expands its own insertion.
void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value);

// The program as it goes in front of the parameters: quoted and followed by one space, unless it is
// empty (nothing) or already begins with a double quote (unchanged, no space added).
std::wstring QuotedProgram(const std::wstring& program);

// The whole command line. `tempPath` replaces "%s" when it is not empty (file mode); "%d" is
// replaced afterwards over the whole line, the inserted temporary path included.
std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& param,
                              const std::wstring& destination, const std::wstring& tempPath);
