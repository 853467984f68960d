// What the add-in shows in each of its languages, by LANGID: the tests' one table of them. The add-in
// must carry exactly these languages (ResourceLanguages tells which it carries); each language test
// runs once under each locale of ZUP_UI_LOCALES (tests/CMakeLists.txt) and finds its row by the
// user's UI language, which the locale sets.
#pragma once

#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

namespace zup::test {

// The dialog has this many controls; `controls` holds their texts in template order.
inline constexpr int kDialogControls = 22;

struct UiLanguage {
    const char* name;
    LANGID id;
    UINT codePage;  // the ANSI code page of its locale
    const wchar_t* productName;      // string 32000, the encoder class's name
    const wchar_t* executeFailed;    // string 32001, the box of an encoder that cannot start
    const wchar_t* fileDescription;  // the version resource's
    const wchar_t* caption;
    const wchar_t* font;
    WORD points;
    const wchar_t* controls[kDialogControls];
    short downloadWidth;  // the link's width in the template, in dialog units
    const wchar_t* presetName;  // a preset name in the script of the language, which its code page holds
    const wchar_t* guide;       // the user guide its dialog's link opens when it lies beside the add-in;
                                // the first row's stands in for a missing one
};

inline const UiLanguage kUiLanguages[] = {
    {"English (United States)", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1252, L"CommandLine Encoder v1.0",
     L"Execute %s failed!\nPlease confirm the encoder is available and the parameter is correct.",
     L"Command-line encoder output add-in", L"Command Line Encoder", L"MS Sans Serif", 8,
     {L"", L"Create", L"Delete", L"", L"", L"...", L"", L"", L"", L"", L"OK", L"Cancel", L"Profiles:",
      L"Profile Setting", L"Name:", L"Program:", L"Extension:", L"Parameter:",
      L"%d: Destination file name\n%s: Temporary source filename(The encoder don't support PIPE should create a "
      L"temporary WAV file for input)",
      L"Format:", L"Tagging:", L"Download encoders"},
     70, L"Mon encodeur \u00e9t\u00e9", L"user-guide.html"},
    {"Simplified Chinese", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), 936,
     L"\u547D\u4EE4\u884C\u7F16\u7801\u5668 v1.0",
     L"\u6267\u884C\u547D\u4EE4 %s \u5931\u8D25\uFF01\n\u8BF7\u786E\u8BA4\u7F16\u7801\u5668\u7A0B\u5E8F"
     L"\u662F\u5426\u5B58\u5728\uFF0C\u5E76\u4E14\u53C2\u6570\u8BBE\u7F6E\u662F\u5426\u6B63\u786E\u3002",
     L"\u547D\u4EE4\u884C\u7F16\u7801\u5668\u8F93\u51FA\u63D2\u4EF6", L"\u547D\u4EE4\u884C\u7F16\u7801\u5668",
     L"\u5B8B\u4F53", 9,
     {L"", L"\u65B0\u5EFA", L"\u5220\u9664", L"", L"", L"...", L"", L"", L"", L"", L"\u786E\u5B9A", L"\u53D6\u6D88",
      L"\u7F16\u7801\u5668\u65B9\u6848:", L"\u65B9\u6848\u8BBE\u7F6E", L"\u65B9\u6848\u540D\u79F0:",
      L"\u7F16\u7801\u7A0B\u5E8F:", L"\u6269 \u5C55 \u540D:", L"\u547D\u4EE4\u53C2\u6570:",
      L"%d: \u76EE\u6807\u6587\u4EF6\u540D\n%s: \u4E34\u65F6\u6E90\u6587\u4EF6\u540D(\u4E0D\u652F\u6301\u7BA1\u9053"
      L"\u8F93\u5165\u7684\u7F16\u7801\u5668\u9700\u8981\u521B\u5EFA\u4E00\u4E2A\u4E34\u65F6\u7684WAV\u6587\u4EF6"
      L"\u4F5C\u4E3A\u5176\u8F93\u5165\u7684\u6E90\u6587\u4EF6)",
      L"\u8F93\u5165\u683C\u5F0F:", L"\u5199\u5165\u6807\u7B7E:", L"\u4E0B\u8F7D\u7F16\u7801\u5668"},
     41, L"\u6211\u7684\u7F16\u7801\u5668", L"user-guide.zh-CN.html"},
};

// The row of `language`, or null when the table has none.
inline const UiLanguage* UiLanguageOf(LANGID language) {
    for (const UiLanguage& l : kUiLanguages)
        if (l.id == language) return &l;
    return nullptr;
}

// The languages in which `module` holds the resource `name` of `type`, in the order it lists them.
std::vector<LANGID> ResourceLanguages(HMODULE module, LPCWSTR type, LPCWSTR name);

// The LANGIDs of the table, in its order.
inline std::vector<LANGID> TableLanguages() {
    std::vector<LANGID> ids;
    for (const UiLanguage& l : kUiLanguages) ids.push_back(l.id);
    return ids;
}

}  // namespace zup::test
