// The preset file's name, derived from the module's path the same way by the add-in and the host
// stand-in.
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

using namespace zup;

namespace {

TEST(PresetFilePathFor, ReplacesFromTheLastDotOfTheWholePath) {
    struct Case {
        const wchar_t* module;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Player\\Plugins\\zup_clienc.dll", L"C:\\Program Files\\Player\\Plugins\\zup_clienc.xml"},
        {L"C:\\plug.ins\\encoder", L"C:\\plug.xml"},
        {L"C:\\a.b\\c.d.dll", L"C:\\a.b\\c.d.xml"},
        {L"C:\\x\\name.", L"C:\\x\\name.xml"},
        {L"C:\\Plugins\\encoder", L"C:\\Plugins\\encoder.xml"},
        // Characters that no ANSI code page of the test holds all of.
        {L"C:\\\u97F3\u4E50\u64AD\u653E\u5668 \u63D2\u4EF6\\zup_clienc.dll",
         L"C:\\\u97F3\u4E50\u64AD\u653E\u5668 \u63D2\u4EF6\\zup_clienc.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetFilePathFor(c.module), c.expected);
}

TEST(PresetFilePathFor, APathWithoutADotNeverNamesTheModuleItself) {
    const std::wstring module = L"C:\\Plugins\\encoder";
    const std::wstring path = PresetFilePathFor(module);
    EXPECT_NE(path, module);
    EXPECT_EQ(path, L"C:\\Plugins\\encoder.xml");
}

}  // namespace
