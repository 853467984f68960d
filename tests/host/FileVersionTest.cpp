// The version resource of the built add-in, as `zuphost info` reads it: the numbers of the VERSION
// file in the fixed part and the texts of each language, and a clear refusal for files without one.
#include "FileVersion.h"
#include "TestPaths.h"
#include "UiLanguages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;
using namespace zup::host;

namespace {

using zup::test::BuiltFile;
using zup::test::kUiLanguages;
using zup::test::UiLanguage;
using zup::test::UiLanguageOf;
using zup::test::Utf8;

TEST(FileVersion, OfTheAddInIsTheVersionFileWithTheTextsOfEveryLanguage) {
    struct Case {
        std::string what;
        LANGID language;
        const wchar_t* description;
    };
    std::vector<Case> cases;
    for (const UiLanguage& l : kUiLanguages) cases.push_back({l.name, l.id, l.fileDescription});
    cases.push_back({"German, which it lacks: the first translation", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
                     kUiLanguages[0].fileDescription});
    for (const Case& c : cases) {
        FileVersion version;
        std::wstring error;
        ASSERT_TRUE(ReadFileVersion(BuiltFile(L"zup_clienc.dll"), c.language, version, error)) << Narrow(error);
        EXPECT_EQ(Narrow(version.fileVersion), ZUP_VERSION ".0") << c.what;
        EXPECT_EQ(Narrow(version.productVersion), ZUP_VERSION) << c.what;
        EXPECT_EQ(Narrow(version.productName), ZUP_MODULE_NAME) << c.what;
        EXPECT_EQ(Utf8(version.description), Utf8(c.description)) << c.what;
    }
}

// What `zuphost info` prints: the texts in the user's UI language, which the locale (LC_ALL) sets
// under Wine; the test runs under each locale of ZUP_UI_LOCALES.
TEST(FileVersion, TextsAreInTheUsersLanguage) {
    const UiLanguage* language = UiLanguageOf(::GetUserDefaultUILanguage());
    ASSERT_NE(language, nullptr) << "UI language " << std::hex << ::GetUserDefaultUILanguage() << " is not in the table";
    FileVersion version;
    std::wstring error;
    ASSERT_TRUE(ReadFileVersion(BuiltFile(L"zup_clienc.dll"), version, error)) << Narrow(error);
    EXPECT_EQ(Utf8(version.description), Utf8(language->fileDescription)) << language->name;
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
