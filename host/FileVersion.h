// The version resource of a module file: what Windows shows in the file's properties.
#pragma once

#include <windows.h>

#include <string>

namespace zup::host {

struct FileVersion {
    std::wstring productName;
    std::wstring productVersion;
    std::wstring fileVersion;  // the numbers of the fixed part, "1.2.3.4"
    std::wstring description;
};

// Reads the version resource of the file at `path` without loading it as code, with the texts of the
// translation in `language`, or of the first translation when the file has none in it. False, with
// `error` saying why, when the file has none or cannot be read.
bool ReadFileVersion(const std::wstring& path, LANGID language, FileVersion& version, std::wstring& error);
// In the user's UI language.
bool ReadFileVersion(const std::wstring& path, FileVersion& version, std::wstring& error);

}  // namespace zup::host
