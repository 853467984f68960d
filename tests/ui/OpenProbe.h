// The link tests' stand-in for what the shell opens (ui_open_probe.exe, OpenProbe.cpp): what it
// was started with, and the file types that start it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zup::test {

// One line per run of the probe at `probe`, "opened" and its arguments. The shell starts it as a
// child of this process before the click returns, so once the children have ended every line it
// will write is there.
std::vector<std::string> OpenedLines(const std::wstring& probe);

// The file type `extension` (".html") opened by `probe` with the file or URL as its one quoted
// argument, for the life of the object; the type's former program comes back afterwards. The tests
// run in a Wine prefix of their own, whose classes the shell reads from HKEY_CLASSES_ROOT.
class RegisteredFileType {
public:
    RegisteredFileType(const wchar_t* extension, const std::wstring& probe);
    ~RegisteredFileType();
    RegisteredFileType(const RegisteredFileType&) = delete;
    RegisteredFileType& operator=(const RegisteredFileType&) = delete;
    bool Ok() const { return ok_; }

private:
    std::wstring extension_;
    std::wstring className_;
    bool hadClass_ = false;
    std::wstring formerClass_;
    bool ok_ = false;
};

}  // namespace zup::test
