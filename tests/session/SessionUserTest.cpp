// A program of an AS_USER test runs as a user whom the system holds to a file's read-only
// attribute (Wine run as root writes such a file all the same), with a temp folder and a profile
// that work as they do for root.
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace zup;

namespace {

using zup::test::ReadFileBytes;
using zup::test::TempDir;
using zup::test::WriteFileBytes;

TEST(SessionUser, AReadOnlyFileCannotBeOpenedForWriting) {
    TempDir dir;
    const std::wstring path = dir / L"read-only.txt";
    ASSERT_TRUE(WriteFileBytes(path, "kept"));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));

    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD openError = ::GetLastError();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << "opened for writing: the program runs as root";
    EXPECT_EQ(openError, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_FALSE(WriteFileBytes(path, "lost"));
    EXPECT_EQ(ReadFileBytes(path), "kept");
    EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(WriteFileBytes(path, "written")) << "writable again once the attribute is cleared";
}

TEST(SessionUser, TheProfileFoldersCanBeWrittenAndListed) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    TempDir dir;  // in the temp folder
    EXPECT_TRUE(WriteFileBytes(dir / L"file.txt", "x"));
    for (int folder : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA}) {
        wchar_t path[MAX_PATH];
        ASSERT_EQ(::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << folder;
        WIN32_FIND_DATAW found;
        const HANDLE find = ::FindFirstFileW((std::wstring(path) + L"\\*").c_str(), &found);
        EXPECT_NE(find, INVALID_HANDLE_VALUE) << zup::test::Utf8(path) << " cannot be listed";
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
}

}  // namespace
