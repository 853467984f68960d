/*
 * Reads back what the probe program logged and points a file type at that program for a test's
 * duration. RegisteredFileType notes the extension's former class, writes a class of its own with
 * an open command, and its destructor undoes both; OpenedLines waits for the child processes
 * before it reads the log.
 */
#include "OpenProbe.h"

#include "RunTestSupport.h"
#include "TestPaths.h"

using namespace zup;

namespace zup::test {

namespace {

bool SetDefaultValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // REG_SZ data is counted in bytes with the closing zero: "ab" gives (2 + 1) * 2 = 6.
    const LONG result = ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> OpenedLines(const std::wstring& probe) {
    WaitForChildProcesses();
    const std::string text = ReadFileBytes(probe + L".opened");
    std::vector<std::string> lines;
    // Only text ended by a newline counts as a line; an unfinished tail is left out.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

RegisteredFileType::RegisteredFileType(const wchar_t* extension, const std::wstring& probe)
    : extension_(extension), className_(L"ZupTest" + std::wstring(extension)) {
    wchar_t former[256] = {};
    LONG size = sizeof former;
    hadClass_ = ::RegQueryValueW(HKEY_CLASSES_ROOT, extension, former, &size) == ERROR_SUCCESS;
    formerClass_ = former;
    // The command is written first, so the extension is not pointed at a class without one.
    ok_ = SetDefaultValue(HKEY_CLASSES_ROOT, className_ + L"\\shell\\open\\command",
                          L"\"" + probe + L"\" \"%1\"") &&
          SetDefaultValue(HKEY_CLASSES_ROOT, extension_, className_);
}

RegisteredFileType::~RegisteredFileType() {
    if (hadClass_) SetDefaultValue(HKEY_CLASSES_ROOT, extension_, formerClass_);
    else ::RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, className_.c_str());
}

}  // namespace zup::test
