#include "ui/EncoderGuide.h"

#include "common/TextConversion.h"

namespace zup {

namespace {

struct Guide {
    LANGID language;
    const wchar_t* file;
};
// The languages of the dialog; the first is the one whose guide stands in for a missing one.
const Guide kGuides[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"user-guide.html"},
    {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), L"user-guide.zh-CN.html"},
};
// The id of the guides' section "Where the encoders go".
const char kEncoderSection[] = "#encoders";

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string FileUrl(const std::wstring& path) {
    std::wstring plain = path;
    if (StartsWith(plain, L"\\\\?\\UNC\\")) plain = L"\\\\" + plain.substr(8);
    else if (StartsWith(plain, L"\\\\?\\")) plain = plain.substr(4);
    // A UNC path names its server as the URL's host; a drive path has an empty host.
    std::string url = "file://";
    const bool unc = StartsWith(plain, L"\\\\");
    if (unc) plain = plain.substr(2);
    else url += '/';

    static const char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = Narrow(plain, CP_UTF8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const bool plainByte = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                               (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                               byte == '~';
        if (byte == '\\' || byte == '/') url += '/';
        else if (byte == ':' && i == 1 && !unc) url += ':';  // the drive's colon
        else if (plainByte) url += static_cast<char>(byte);
        else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::string EncoderGuideUrl(const std::wstring& addInPath, LANGID language) {
    const std::size_t slash = addInPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    const std::wstring folder = addInPath.substr(0, slash + 1);
    const Guide* chosen = &kGuides[0];
    for (const Guide& guide : kGuides) {
        if (guide.language == language) chosen = &guide;
    }
    for (const Guide* guide : {chosen, &kGuides[0]}) {
        const std::wstring path = folder + guide->file;
        if (IsFile(path)) return FileUrl(path) + kEncoderSection;
    }
    return {};
}

}  // namespace zup
