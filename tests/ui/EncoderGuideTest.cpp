// Where the "Download encoders" link leads, without a window: file URLs of paths in any script, and
// the guide chosen by the dialog's language among the files beside the add-in.
#include "TestPaths.h"
#include "ui/EncoderGuide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

TEST(FileUrl, NamesThePathInAsciiWhateverItsScript) {
    struct Case {
        const wchar_t* path;
        const char* url;
    } cases[] = {
        {L"C:\\Program Files\\Player\\user-guide.html", "file:///C:/Program%20Files/Player/user-guide.html"},
        {L"Z:\\tmp\\\u97F3\u4E50 \u00E9\\a.html", "file:///Z:/tmp/%E9%9F%B3%E4%B9%90%20%C3%A9/a.html"},
        {L"C:\\\U0001F3B5\\a.html", "file:///C:/%F0%9F%8E%B5/a.html"},
        // Characters that mean something in a URL are only part of a name here.
        {L"C:\\50% #1 (a+b)&c\\a.html", "file:///C:/50%25%20%231%20%28a%2Bb%29%26c/a.html"},
        {L"C:\\a\\b:stream", "file:///C:/a/b%3Astream"},
        {L"\\\\server\\share\\a.html", "file://server/share/a.html"},
        {L"\\\\?\\C:\\long\\a.html", "file:///C:/long/a.html"},
        {L"\\\\?\\UNC\\server\\share\\a.html", "file://server/share/a.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << Utf8(c.path);
}

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
constexpr LANGID kTraditionalChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

TEST(EncoderGuideUrl, TheGuideOfTheLanguageBesideTheAddInElseTheEnglishOne) {
    const wchar_t* const kEnglishGuide = L"user-guide.html";
    const wchar_t* const kChineseGuide = L"user-guide.zh-CN.html";
    struct Case {
        std::vector<const wchar_t*> files;  // beside the add-in
        LANGID language;
        const wchar_t* opened;  // null: nothing to open
    } cases[] = {
        {{kEnglishGuide, kChineseGuide}, kEnglish, kEnglishGuide},
        {{kEnglishGuide, kChineseGuide}, kChinese, kChineseGuide},
        // The dialog has no texts in these: it shows the English ones.
        {{kEnglishGuide, kChineseGuide}, kTraditionalChinese, kEnglishGuide},
        {{kEnglishGuide, kChineseGuide}, kGerman, kEnglishGuide},
        {{kEnglishGuide}, kChinese, kEnglishGuide},
        {{kChineseGuide}, kChinese, kChineseGuide},
        {{kChineseGuide}, kEnglish, nullptr},
        {{}, kEnglish, nullptr},
        {{}, kChinese, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir(kNonAnsiFolderName);
        for (const wchar_t* file : c.files) ASSERT_TRUE(WriteFileBytes(dir / file, "<html></html>"));
        const std::string expected = c.opened ? FileUrl(dir / c.opened) + "#encoders" : "";
        EXPECT_EQ(EncoderGuideUrl(dir / L"zup_clienc.dll", c.language), expected)
            << c.files.size() << " guides, language " << c.language;
    }
}

TEST(EncoderGuideUrl, AFolderOfTheGuidesNameIsNoGuide) {
    TempDir dir(L"zupguide");
    ASSERT_TRUE(::CreateDirectoryW((dir / L"user-guide.html").c_str(), nullptr));
    EXPECT_EQ(EncoderGuideUrl(dir / L"zup_clienc.dll", kEnglish), "");
    // And without the module's path there is no folder to look in.
    EXPECT_EQ(EncoderGuideUrl(L"", kEnglish), "");
}

}  // namespace
