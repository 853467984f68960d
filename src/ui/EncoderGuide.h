// Where the settings dialog's "Download encoders" link leads: the user guide's section on the
// encoders, in the guide that lies beside the add-in. No window is needed to work it out.
#pragma once

#include <windows.h>

#include <string>

namespace zup {

// `path` (a drive path or a UNC path, with or without the "\\?\" prefix) as a file URL in ASCII:
// the separators become "/", and every other byte of its UTF-8 form but letters, digits, "-._~" and
// the drive's colon is percent-encoded, so the URL names the file whatever the ANSI code page holds.
std::string FileUrl(const std::wstring& path);

// The URL of the section on the encoders in the guide beside the add-in at `addInPath`: the guide
// in `language` when it is there, else the English one; empty when neither is there.
std::string EncoderGuideUrl(const std::wstring& addInPath, LANGID language);

}  // namespace zup
