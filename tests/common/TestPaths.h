// Where the tests find what the build made, and small file helpers.
#pragma once

#include "common/TextConversion.h"

#include <string>
#include <windows.h>

namespace zup::test {

// A folder name that neither ANSI code page of the tests (1252, 936) can spell: Chinese, which 1252
// lacks, and Korean, which both lack.
inline constexpr wchar_t kNonAnsiFolderName[] = L"\u97F3\u4E50\u64AD\u653E\u5668 \u63D2\u4EF6 \uC74C\uC545";

#ifdef ZUP_EXPECTED_ACP
// A preset name outside ASCII that the ANSI code page under test (ZUP_EXPECTED_ACP) does hold.
#if ZUP_EXPECTED_ACP == 1252
inline constexpr wchar_t kAnsiPresetName[] = L"Caf\u00E9 \u20AC \u00FC";
#else
inline constexpr wchar_t kAnsiPresetName[] = L"\u4E2D\u6587 \u7F16\u7801";
#endif
#endif

// Folder of the running test program; every built .exe and .dll lands there.
std::wstring ExeDir();
std::wstring BuiltFile(const wchar_t* name);

// The Windows ffmpeg.exe named by ZUP_FFMPEG (a Linux path is mapped to Wine's Z: drive); empty
// when unset.
std::wstring FfmpegPath();
// The Windows encoder `name` in the folder that ZUP_ENCODERS names (scripts/setup builds them there);
// empty when unset.
std::wstring EncoderPath(const wchar_t* name);

std::wstring ToWindowsPath(const std::string& path);

// A fresh folder under the temp directory, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const wchar_t* prefix = L"zup");
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

bool FileExists(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
inline std::string Utf8(const std::wstring& text) { return Narrow(text, CP_UTF8); }
// `text` in double quotes, for a command line; the second in the ANSI code page, for the parameter
// text of a preset.
inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }
inline std::string QuotedAnsi(const std::wstring& text) { return "\"" + Narrow(text) + "\""; }

}  // namespace zup::test
