// The preset file as the loaded add-in sees it: read at attach, left alone at detach while nothing
// changed it. zup_clienc.dll is copied into a fresh folder with the file beside it.
#include "LoadedAddIn.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup;

namespace {

using zup::test::LoadedAddIn;
using zup::test::ReadFileBytes;

// current="1" counts from zero and so picks the second entry, Vorbis with ogg. The built-in
// fallback gives mp3, so an ogg result proves that the file was read.
const char kTwoPresets[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zup_cmdline_encoder version=\"1\" current=\"1\">\n"
    "  <preset name=\"MP3\" encoder=\"lame.exe\" ext=\"mp3\" param=\"- &quot;%d&quot;\" bps=\"16\" tagtype=\"5\"/>\n"
    "  <preset name=\"Vorbis\" encoder=\"oggenc.exe\" ext=\"ogg\" param=\"- -o &quot;%d&quot;\" bps=\"16\" tagtype=\"0\"/>\n"
    "</zup_cmdline_encoder>\n";

TEST(PresetFileInTheAddIn, TheFilesCurrentPresetIsUsedAndTheFileKept) {
    const std::string content = kTwoPresets;
    LoadedAddIn addIn(content, L"presetdll");
    EXPECT_EQ(addIn.CurrentExtension(), L"ogg");
    // Unload has to come before the bytes are read back: a rewrite would happen at detach, so an
    // earlier comparison could not catch it.
    addIn.Unload();
    EXPECT_EQ(ReadFileBytes(addIn.PresetFile()), content) << "an unmodified store does not rewrite the file";
}

TEST(PresetFileInTheAddIn, OddButAcceptedContentIsReadAndLeftAsItIs) {
    // Only the last element carries wv, so that result shows parsing got past the byte order mark,
    // stray text, unquoted values and mismatched tag case, and did not fall back to mp3.
    const std::string content =
        "\xEF\xBB\xBF<!-- hand edited -->\n<zup_cmdline_encoder version=' 1' current=2 extra='x'>\n"
        "<other/> stray text <preset ext=mp3></PRESET>\n<renamed ext='flac' unknown='1'><child/></renamed>"
        "<preset ext=\"wv\" name=\"first\" name=\"second\"/></ZUP_CMDLINE_ENCODER>   trailing bytes \x01\x02";
    LoadedAddIn addIn(content, L"presetdll");
    EXPECT_EQ(addIn.CurrentExtension(), L"wv");
    addIn.Unload();
    EXPECT_EQ(ReadFileBytes(addIn.PresetFile()), content);
}

TEST(PresetFileInTheAddIn, ARejectedFileFallsBackAndIsNotOverwritten) {
    const struct {
        const char* name;
        // A std::string holds its own length, which the binary case needs: its first byte is zero,
        // and a plain C string would end there.
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string("\x00\xFF\x7F<\x80\x1C", 6) + std::string(5000, '\xAB')},
        {"truncated", std::string(kTwoPresets).substr(0, 150)},
        {"deeply nested", "<zup_cmdline_encoder version=\"1\">" + [] {
             std::string s;
             // The tags are never closed, so the nesting is 300000 levels deep; a parser recursing
             // once per level could exhaust the stack.
             for (int i = 0; i < 300000; ++i) s += "<preset ext='x'>";
             return s;
         }()},
        {"wrong version", "<zup_cmdline_encoder version=\"2\" current=\"1\"><preset ext=\"ogg\"/><preset ext=\"ogg\"/></zup_cmdline_encoder>"},
        {"huge", std::string(20 << 20, ' ') + "x"},
    };
    for (const auto& c : cases) {
        LoadedAddIn addIn(c.content, L"presetdll");
        EXPECT_EQ(addIn.CurrentExtension(), L"mp3") << c.name << ": built-in preset 0";
        addIn.Unload();
        // EXPECT_TRUE on the comparison keeps a failure message short, where EXPECT_EQ would print
        // both contents, over 20 MiB in the last case.
        EXPECT_TRUE(ReadFileBytes(addIn.PresetFile()) == c.content) << c.name << ": the file was changed";
    }
}

TEST(PresetFileInTheAddIn, NoFileIsWrittenWhileNothingChanged) {
    // nullopt means no file at all, unlike the empty string above, which stands for a file of zero
    // bytes.
    LoadedAddIn addIn(std::nullopt, L"presetdll");
    EXPECT_EQ(addIn.CurrentExtension(), L"mp3");
    addIn.Unload();
    EXPECT_FALSE(zup::test::FileExists(addIn.PresetFile()));
    EXPECT_FALSE(zup::test::FileExists(addIn.PresetFile() + L".tmp"));
}

}  // namespace
