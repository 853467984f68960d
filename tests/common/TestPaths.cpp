/*
 * Turns the running program's location and two environment variables into Windows paths, and wraps
 * Win32 file calls so that a failure comes back as an empty string or false. ToWindowsPath serves
 * both environment lookups, and BuiltFile builds on ExeDir. TempDir creates its folder in the
 * constructor and hands it to RemoveTree in the destructor, so a handle still open on a file
 * inside can keep that file and its folder from being deleted.
 */
#include "TestPaths.h"

#include "common/ModulePath.h"

#include <cstdlib>
#include <vector>

namespace zup::test {

std::wstring ExeDir() {
    const std::wstring s = ModuleFilePath(nullptr);
    return s.substr(0, s.find_last_of(L"\\/"));
}

std::wstring BuiltFile(const wchar_t* name) { return ExeDir() + L"\\" + name; }

std::wstring ToWindowsPath(const std::string& path) {
    std::wstring w = Widen(path, CP_UTF8);
    // Only a path that begins with a slash is rewritten: /opt/x.exe becomes Z:\opt\x.exe, while
    // C:/x.exe and an empty string come back as they are.
    if (!w.empty() && w[0] == L'/') {
        for (auto& c : w)
            if (c == L'/') c = L'\\';
        w = L"Z:" + w;
    }
    return w;
}

std::wstring FfmpegPath() {
    const char* env = std::getenv("ZUP_FFMPEG");
    return env ? ToWindowsPath(env) : std::wstring();
}

std::wstring EncoderPath(const wchar_t* name) {
    const char* env = std::getenv("ZUP_ENCODERS");
    return env ? ToWindowsPath(env) + L"\\" + name : std::wstring();
}

TempDir::TempDir(const wchar_t* prefix) {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    // Shared by the TempDir objects of the process and raised atomically, so threads get different
    // numbers; the process id keeps apart programs that run at once. A name left by an earlier run
    // makes CreateDirectoryW fail, and the loop tries the next number.
    static LONG counter = 0;
    for (;;) {
        path_ = std::wstring(base) + prefix + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                std::to_wstring(::InterlockedIncrement(&counter));
        if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

namespace {

// Removes a folder and everything in it. A walk of its own: Wine's SHFileOperation, given a tree
// deeper than MAX_PATH, empties the current folder instead.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // A junction or directory link is removed as an entry and not entered, so what it
            // points to is kept.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(path);
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempDir::~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
}

bool FileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::wstring& path) {
    // Sharing for writing lets the read work while another handle still has the file open for
    // writing.
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    ::CloseHandle(f);
    return out;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const BOOL ok = ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    ::CloseHandle(f);
    // A short write counts as a failure.
    return ok && put == bytes.size();
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

}  // namespace zup::test
