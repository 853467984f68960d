// Every field of a preset survives a save and a load, non-ASCII text included. Built twice, run
// under the Western European (1252) and the Simplified Chinese (936) ANSI code page.
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The same text in the ANSI code page under test and in UTF-8.
struct Sample {
    const char* ansi;
    const char* utf8;
};

#if ZUP_EXPECTED_ACP == 1252
const Sample kText = {"Caf\xE9 \x80 \xFC", "Caf\xC3\xA9 \xE2\x82\xAC \xC3\xBC"};
#else
const Sample kText = {"\xD6\xD0\xCE\xC4 \xB1\xE0\xC2\xEB", "\xE4\xB8\xAD\xE6\x96\x87 \xE7\xBC\x96\xE7\xA0\x81"};
#endif

TEST(PresetRoundTrip, TheProcessRunsUnderTheExpectedCodePage) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP));
}

TEST(PresetRoundTrip, EveryFieldSurvives) {
    zup_test::TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    PresetStore saved;
    saved.Load(path);
    ASSERT_TRUE(saved.Resize(0));
    const std::string text = kText.ansi;
    saved.Append({text, "C:\\" + text + "\\enc.exe", "m" + text, "-T \"" + text + "\" <&> '%s' \"%d\"", 0, 9});
    saved.Append({"tab\tand\r\nbreak", "e", "x", "  spaced  ", 24, 1});
    saved.Append({"", "", "", "", -7, -1});
    saved.Append({"n", "e", "x", "p", 32, 8});
    saved.current = 2;
    saved.modified = true;
    saved.Save();

    const std::string bytes = zup_test::ReadFileBytes(path);
    EXPECT_NE(bytes.find(std::string("name=\"") + kText.utf8 + "\""), std::string::npos)
        << "names are written as UTF-8";

    PresetStore loaded;
    loaded.Load(path);
    ASSERT_EQ(loaded.Count(), saved.Count());
    for (int i = 0; i < saved.Count(); ++i) {
        const EncoderPreset& a = saved.At(i);
        const EncoderPreset& b = loaded.At(i);
        EXPECT_EQ(b.name, a.name) << "preset " << i;
        EXPECT_EQ(b.encoder, a.encoder) << "preset " << i;
        EXPECT_EQ(b.ext, a.ext) << "preset " << i;
        EXPECT_EQ(b.param, a.param) << "preset " << i;
        EXPECT_EQ(b.bps, a.bps) << "preset " << i;
        EXPECT_EQ(b.tagtype, a.tagtype) << "preset " << i;
    }
    EXPECT_EQ(loaded.current, 2);

    // Saving what was loaded gives the same file again.
    loaded.Save();
    EXPECT_EQ(zup_test::ReadFileBytes(path), bytes);
}

// A name as the file spells it in its declared encoding reads as the same text in the ANSI code page.
TEST(PresetRoundTrip, TheDeclaredEncodingDecidesHowNamesRead) {
    struct Case {
        const char* declaration;
        const char* name;
    };
    const Case cases[] = {
        {" encoding=\"UTF-8\"", kText.utf8},
        {"", kText.ansi},
#if ZUP_EXPECTED_ACP == 936
        {" encoding=\"GB2312\"", kText.ansi},
#endif
    };
    for (const Case& c : cases) {
        zup_test::TempDir dir;
        const std::wstring path = dir / L"zup_clienc.xml";
        ASSERT_TRUE(zup_test::WriteFileBytes(path, std::string("<?xml version=\"1.0\"") + c.declaration +
                                                       "?><zup_cmdline_encoder version=\"1\"><preset name=\"" +
                                                       c.name + "\"/></zup_cmdline_encoder>"));
        PresetStore store;
        store.Load(path);
        ASSERT_EQ(store.Count(), 1) << "declared:" << c.declaration;
        EXPECT_EQ(store.At(0).name, kText.ansi) << "declared:" << c.declaration;
    }
}

}  // namespace
