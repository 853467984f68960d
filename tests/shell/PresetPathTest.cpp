/*
 * Checks that PresetPathFor, given a module's path in narrow characters, swaps everything from the
 * last dot on for .xml, or appends .xml when there is no dot.
 */
#include "shell/Module.h"

#include <gtest/gtest.h>

namespace {

TEST(PresetPathFor, ReplacesFromTheLastDotOfTheWholePath) {
    struct Case {
        const char* module;
        const char* expected;
    };
    // The last dot may sit in a folder name: C:\plug.ins\encoder becomes C:\plug.xml.
    const Case cases[] = {
        {"C:\\Program Files\\Player\\Plugins\\zup_clienc.dll", "C:\\Program Files\\Player\\Plugins\\zup_clienc.xml"},
        {"C:\\plug.ins\\encoder", "C:\\plug.xml"},
        {"C:\\a.b\\c.d.dll", "C:\\a.b\\c.d.xml"},
        {"C:\\x\\name.", "C:\\x\\name.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetPathFor(c.module), c.expected) << c.module;
}

TEST(PresetPathFor, APathWithoutADotNeverNamesTheModuleItself) {
    const std::string module = "C:\\Plugins\\encoder";
    const std::string path = PresetPathFor(module);
    EXPECT_NE(path, module);
    EXPECT_EQ(path, "C:\\Plugins\\encoder.xml");
}

}  // namespace
