// The two places where a document meets the file system.
#include "xml/XmlDocument.h"

#include "common/Handle.h"

#include <exception>

namespace zup::xml {

bool XmlDocument::LoadFromFile(const wchar_t* path, int encoding) noexcept {
    RemoveAllChildren();
    try {
        SetPath(Narrow(path ? path : L"", CP_UTF8));
    } catch (const std::exception&) {
        SetError(XmlError::OutOfMemory);
        return false;
    }
    FileHandle file(::CreateFileW(path ? path : L"", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        SetError(XmlError::CannotOpenFile);
        return false;
    }
    // A file of 4 GiB or more is refused rather than read as its first (size mod 4 GiB) bytes.
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file.Get(), &high);
    if ((size == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) || high != 0) {
        if (high != 0) ::SetLastError(ERROR_FILE_TOO_LARGE);
        SetError(XmlError::CannotOpenFile);
        return false;
    }
    // The text is read whole into a block of the document's storage and parsed there, so that
    // values can stay in place; one read costs Wine fewer calls to its server than a mapping and its
    // view. An empty file fails as it would to be mapped.
    if (size == 0) {
        ::SetLastError(ERROR_FILE_INVALID);
        SetError(XmlError::CannotOpenFile);
        return false;
    }
    // A preset file's tree takes a little less than its text.
    arena_.ExpectTree(size);
    char* text = size < static_cast<DWORD>(-1) ? arena_.AllocateText(static_cast<std::size_t>(size) + 1) : nullptr;
    if (!text) {
        SetError(XmlError::OutOfMemory);
        return false;
    }
    DWORD read = 0;
    if (!::ReadFile(file.Get(), text, size, &read, nullptr) || read != size) {
        if (read != size) ::SetLastError(ERROR_HANDLE_EOF);  // the file shrank since its size was taken
        SetError(XmlError::CannotOpenFile);
        return false;
    }
    file.Close();
    text[size] = 0;
    try {
        ParseText(text, text + size, encoding);
    } catch (const std::exception&) {  // storage or a string that could not grow
        SetError(XmlError::OutOfMemory);
    }
    return error_ == XmlError::NoError;
}

bool WriteWholeFile(HANDLE file, const char* bytes, DWORD count) noexcept {
    DWORD written = 0;
    if (!::WriteFile(file, bytes, count, &written, nullptr)) return false;
    if (written != count) ::SetLastError(ERROR_DISK_FULL);
    return written == count;
}

namespace {

// Puts `bytes` into a new file beside `path` and moves it over `path` only when it is complete and
// flushed: a save that fails half way leaves the old file untouched. A file made read-only is not
// replaced: Windows refuses to move another file over it, but Wine moves it all the same, and the
// attribute goes with the old file. On failure the last error is that of the step that failed, not
// of the clean-up.
bool ReplaceFileWith(const wchar_t* path, const char* bytes, DWORD count, FileWriteStep write) {
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const std::wstring temporary = std::wstring(path) + L".tmp";
    FileHandle file(::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    bool ok = write(file.Get(), bytes, count) && ::FlushFileBuffers(file.Get());
    ok = file.Close() && ok;
    if (ok)
        ok = ::MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        ::SetLastError(error);
    }
    return ok;
}

}  // namespace

bool XmlDocument::SaveToFile(const wchar_t* path, bool attributePerLine, FileWriteStep write) noexcept {
    if (!path || !*path) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    try {
        SetPath(Narrow(path, CP_UTF8));
        // The printed text takes fewer bytes than the tree's storage (its texts and the records
        // around them) in a preset file, so one buffer of that size is seldom outgrown.
        XmlBufferOutput text(arena_.Size());
        PrintTo(text, 0, attributePerLine);
        // A text that could not be printed whole is not written at all.
        if (text.Failed()) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        return ReplaceFileWith(path, text.Data(), static_cast<DWORD>(text.Size()), write);
    } catch (const std::exception&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

}  // namespace zup::xml
