// The version resource of the built add-in, as `zuphost info` reads it: the numbers of the VERSION
// file in the fixed part and the texts of each language, and a clear refusal for files without one.
#include "FileVersion.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using zup_test::BuiltFile;
using zup_test::Narrow;
using zup_test::Utf8;

constexpr char kEnglish[] = "Command-line encoder output add-in";
constexpr char kChinese[] = u8"\u547D\u4EE4\u884C\u7F16\u7801\u5668\u8F93\u51FA\u63D2\u4EF6";

TEST(FileVersion, OfTheAddInIsTheVersionFile) {
    struct Case {
        const char* what;
        LANGID language;
        const char* description;
    };
    const Case cases[] = {
        {"English", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), kEnglish},
        {"Simplified Chinese", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), kChinese},
        {"German, which it lacks: the first translation", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), kEnglish},
    };
    for (const Case& c : cases) {
        FileVersion version;
        std::wstring error;
        ASSERT_TRUE(ReadFileVersion(BuiltFile(L"zup_clienc.dll"), c.language, version, error)) << Narrow(error);
        EXPECT_EQ(Narrow(version.fileVersion), ZUP_VERSION ".0") << c.what;
        EXPECT_EQ(Narrow(version.productVersion), ZUP_VERSION) << c.what;
        EXPECT_EQ(Narrow(version.productName), "zup_clienc") << c.what;
        EXPECT_EQ(Utf8(version.description), c.description) << c.what;
    }
}

// What `zuphost info` prints: the texts in the user's UI language, which LC_ALL sets under Wine
// (zh_CN gives 2052, which the resource has texts for).
TEST(FileVersion, TextsAreInTheUsersLanguage) {
    const char* locale = std::getenv("LC_ALL");
    const bool chinese = locale && std::string(locale).rfind("zh_CN", 0) == 0;
    FileVersion version;
    std::wstring error;
    ASSERT_TRUE(ReadFileVersion(BuiltFile(L"zup_clienc.dll"), version, error)) << Narrow(error);
    EXPECT_EQ(Utf8(version.description), chinese ? kChinese : kEnglish) << "LC_ALL=" << (locale ? locale : "");
}

TEST(FileVersion, RefusesFilesWithoutOne) {
    struct Case {
        const char* what;
        std::wstring path;
    };
    const Case cases[] = {
        {"a module without a version resource", BuiltFile(L"zupctrl.dll")},
        {"a missing file", BuiltFile(L"no-such-module.dll")},
    };
    for (const Case& c : cases) {
        FileVersion version;
        std::wstring error;
        EXPECT_FALSE(ReadFileVersion(c.path, version, error)) << c.what;
        EXPECT_EQ(Narrow(error), "no version resource in " + Narrow(c.path)) << c.what;
    }
}

}  // namespace
