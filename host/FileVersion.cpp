/*
 * Reads a module's version resource into one memory block and copies texts out of it.
 * ReadFileVersion takes the numbers from the fixed part first, then builds the key of one
 * translation, with which StringValue looks up the three texts. A file without a resource or a
 * fixed part fails; a missing text only leaves its field empty.
 */
#include "FileVersion.h"

#include <windows.h>

#include <vector>

namespace zup::host {

namespace {

// One value of the string table of `translation` ("040904B0": language and code page); empty when
// missing.
std::wstring StringValue(const std::vector<BYTE>& block, const wchar_t* translation, const wchar_t* name) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + translation + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value || length == 0) return {};
    const wchar_t* text = static_cast<const wchar_t*>(value);
    // The length counts characters, and the closing zero is dropped only when it is there: "1.0"
    // stored with its zero has length 4 and gives 3 characters.
    return std::wstring(text, text[length - 1] == L'\0' ? length - 1 : length);
}

}  // namespace

bool ReadFileVersion(const std::wstring& path, LANGID language, FileVersion& version, std::wstring& error) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        error = L"no version resource in " + path;
        return false;
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer handed back points into block, so block has to stay alive while fixed is used.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        error = L"the version resource of " + path + L" has no fixed part";
        return false;
    }
    version.fileVersion = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                          std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                          std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                          std::to_wstring(LOWORD(fixed->dwFileVersionLS));

    // The texts of the translation in `language`, else of the first one the file lists (English in
    // the add-in).
    struct Translation {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    // Used as it stands when the file lists no translation; eight hex digits and the closing zero
    // fill the array.
    wchar_t key[9] = L"040904B0";
    if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                         &length) &&
        length >= sizeof *translations) {
        const Translation* chosen = translations;
        // Here length is in bytes, so the division gives the number of entries. Without a match
        // the first entry stays chosen.
        for (UINT i = 0; i < length / sizeof *translations; ++i) {
            if (translations[i].language == language) {
                chosen = &translations[i];
                break;
            }
        }
        ::wsprintfW(key, L"%04X%04X", chosen->language, chosen->codePage);
    }
    version.productName = StringValue(block, key, L"ProductName");
    version.productVersion = StringValue(block, key, L"ProductVersion");
    version.description = StringValue(block, key, L"FileDescription");
    return true;
}

bool ReadFileVersion(const std::wstring& path, FileVersion& version, std::wstring& error) {
    return ReadFileVersion(path, ::GetUserDefaultUILanguage(), version, error);
}

}  // namespace zup::host
