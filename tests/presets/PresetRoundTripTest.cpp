// Every character of a preset survives a load and a save, whatever the ANSI code page: the store
// holds UTF-16, the file UTF-8. Built twice, run under the Western European (1252) and the
// Simplified Chinese (936) ANSI code page.
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include "HexBytes.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup;

namespace {

using zup::test::Hex;
using zup::test::Utf8;

// Latin, CJK and an emoji: neither code page under test spells all of them.
const std::wstring kMixed = L"Gr\u00FC\u00DFe \u66F2 \U0001F3B5";

std::string Describe(const EncoderPreset& p) {
    return Utf8(p.name + L"|" + p.encoder + L"|" + p.ext + L"|" + p.param) + "|" + std::to_string(p.bps) + "|" +
           std::to_string(p.tagtype);
}

TEST(PresetRoundTrip, TheProcessRunsUnderTheExpectedCodePage) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP));
}

TEST(PresetRoundTrip, EveryFieldSurvivesWhole) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"zup_clienc.xml";
    PresetStore saved;
    saved.Load(path);
    ASSERT_TRUE(saved.Resize(0));
    saved.Append({kMixed, L"C:\\" + kMixed + L"\\enc.exe", L"m" + kMixed, L"-T \"" + kMixed + L"\" <&> '%s' \"%d\"", 0, 9});
    saved.Append({zup::test::kAnsiPresetName, L"e", L"x", L"p", 8, 1});  // what the code page can spell
    saved.Append({L"tab\tand\r\nbreak", L"e", L"x", L"  spaced  ", 24, 1});
    saved.Append({L"", L"", L"", L"", -7, -1});
    saved.current = 2;
    saved.modified = true;
    ASSERT_EQ(saved.Save(), PresetFileWrite::Written);

    const std::string bytes = zup::test::ReadFileBytes(path);
    EXPECT_NE(bytes.find("name=\"" + Utf8(kMixed) + "\""), std::string::npos) << "names are written as UTF-8";

    PresetStore loaded;
    loaded.Load(path);
    ASSERT_EQ(loaded.Count(), saved.Count());
    for (int i = 0; i < saved.Count(); ++i) EXPECT_EQ(Describe(loaded.At(i)), Describe(saved.At(i))) << "preset " << i;
    EXPECT_EQ(loaded.current, 2);

    // Saving what was loaded gives the same file again.
    loaded.modified = true;
    ASSERT_EQ(loaded.Save(), PresetFileWrite::Written);
    EXPECT_EQ(Hex(zup::test::ReadFileBytes(path)), Hex(bytes));
}

// `text` in UTF-16, little-endian, after its byte-order mark.
std::string Utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : text) bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
}

std::string PresetFile(const std::string& declaration, const std::string& name) {
    return declaration + "<zup_cmdline_encoder version=\"1\"><preset name=\"" + name + "\"/></zup_cmdline_encoder>";
}

// A preset file as each kind of editor writes it reads as the same name, and the next save writes it
// as UTF-8.
TEST(PresetRoundTrip, AFileIsReadAsItsBytesSay) {
    const std::wstring ansi = zup::test::kAnsiPresetName;
    const std::wstring chinese = L"\u65E0\u635F FLAC \u6700\u4F73";  // a name that code page 936 spells
    const struct {
        const char* what;
        std::string file;
        std::wstring name;
    } cases[] = {
        {"UTF-8, declared", PresetFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Utf8(kMixed)), kMixed},
        {"UTF-8 without a declaration", PresetFile("", Utf8(kMixed)), kMixed},
        {"UTF-8 with its byte-order mark", PresetFile("\xEF\xBB\xBF", Utf8(kMixed)), kMixed},
        {"utf-8 in lower case", PresetFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>", Utf8(kMixed)), kMixed},
        {"GB2312", PresetFile("<?xml version=\"1.0\" encoding=\"GB2312\"?>", Narrow(chinese, 936)), chinese},
        {"UTF-16 with its byte-order mark",
         Utf16File(Widen(PresetFile("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", Utf8(kMixed)), CP_UTF8)), kMixed},
        {"the ANSI code page without a declaration", PresetFile("", Narrow(ansi)), ansi},
    };
    for (const auto& c : cases) {
        zup::test::TempDir dir;
        const std::wstring path = dir / L"zup_clienc.xml";
        ASSERT_TRUE(zup::test::WriteFileBytes(path, c.file)) << c.what;
        PresetStore store;
        const PresetFileRead read = store.Load(path);
        EXPECT_EQ(read.status, PresetFileStatus::Read) << c.what;
        ASSERT_EQ(store.Count(), 1) << c.what;
        EXPECT_EQ(Utf8(store.At(0).name), Utf8(c.name)) << c.what;

        store.modified = true;
        ASSERT_EQ(store.Save(), PresetFileWrite::Written) << c.what;
        EXPECT_NE(zup::test::ReadFileBytes(path).find("\t\tname=\"" + Utf8(c.name) + "\" \r\n"), std::string::npos)
            << c.what;
    }
}

}  // namespace
