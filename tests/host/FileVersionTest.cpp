// The version resource of the built add-in, as `zuphost info` reads it: the numbers of the VERSION
// file in the fixed part and the texts, and a clear refusal for files without one.
#include "FileVersion.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

namespace {

using zup_test::BuiltFile;
using zup_test::Narrow;

TEST(FileVersion, OfTheAddInIsTheVersionFile) {
    FileVersion version;
    std::wstring error;
    ASSERT_TRUE(ReadFileVersion(BuiltFile(L"zup_clienc.dll"), version, error)) << Narrow(error);
    EXPECT_EQ(Narrow(version.fileVersion), ZUP_VERSION ".0");
    EXPECT_EQ(Narrow(version.productVersion), ZUP_VERSION);
    EXPECT_EQ(Narrow(version.productName), "zup_clienc");
    EXPECT_EQ(Narrow(version.description), "Command-line encoder output add-in");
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
