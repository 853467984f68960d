// The add-in in a folder whose name the ANSI code page cannot spell, as under a user name or a
// localised program folder in another script: the preset file beside it is read at load, and the
// edits a user makes in the dialog are written there at unload. Built twice, run under code page
// 1252 and under 936.
#include "DialogDriver.h"
#include "common/DebugOutput.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

const wchar_t* const kFolder = zup::test::kNonAnsiFolderName;

const wchar_t* const kName = zup::test::kAnsiPresetName;

const char kFlacFirst[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zup_cmdline_encoder version=\"1\" current=\"0\">\n"
    "  <preset name=\"FLAC\" encoder=\"flac.exe\" ext=\"flac\" param=\"- -o &quot;%d&quot;\" bps=\"16\" tagtype=\"0\"/>\n"
    "  <preset name=\"MP3\" encoder=\"lame.exe\" ext=\"mp3\" param=\"- &quot;%d&quot;\" bps=\"16\" tagtype=\"5\"/>\n"
    "</zup_cmdline_encoder>\n";

// Renames the first preset and gives it another extension, then closes the dialog with OK.
void EditInTheDialog(const ComPtr<IEncoderClass>& cls) {
    RunningDialog d(cls);
    ASSERT_TRUE(d.IsOpen());
    d.SetText(IDC_NAME, kName);
    d.SetText(IDC_EXTENSION, L"fla");
    d.Click(IDOK);
    EXPECT_EQ(d.Result(), 0) << "closed with OK";
}

TEST(PresetsInAnyFolder, TheFolderIsOneTheAnsiCodePageCannotName) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP)) << "the test runs under the wrong locale";
    LoadedAddIn addIn(kFlacFirst, kFolder);
    EXPECT_FALSE(CodePageSpells(addIn.Folder()));
    EXPECT_TRUE(CodePageSpells(kName));
}

TEST(PresetsInAnyFolder, TheFileBesideTheAddInIsReadAtLoad) {
    LoadedAddIn addIn(kFlacFirst, kFolder);
    ASSERT_TRUE(addIn.Loaded());
    EXPECT_EQ(addIn.CurrentExtension(), L"flac") << "the file's current preset, not the built-in one";
}

TEST(PresetsInAnyFolder, EditsInTheDialogAreWrittenBesideTheAddInAtUnload) {
    LoadedAddIn addIn(kFlacFirst, kFolder);
    ASSERT_TRUE(addIn.Loaded());
    EditInTheDialog(addIn.Class());
    addIn.Unload();

    const std::string file = zup::test::ReadFileBytes(addIn.PresetFile());
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("\t\tname=\"" + Utf8(kName) + "\" \r\n\t\tencoder=\"flac.exe\" \r\n\t\text=\"fla\" \r\n"),
              std::string::npos)
        << "the name in UTF-8, the layout of a saved file:\n"
        << file;
    EXPECT_FALSE(zup::test::FileExists(addIn.PresetFile() + L".tmp"));

    // The next start reads the edit back.
    ASSERT_TRUE(addIn.Reload());
    EXPECT_EQ(addIn.CurrentExtension(), L"fla");
}

// The four texts of a preset.
struct Texts {
    std::wstring name, encoder, ext, param;
};

std::string Escaped(const std::wstring& text) { return XmlAttribute(Utf8(text)); }

// A file of two presets, the first current, in the bytes of `encode`, after `declaration`.
std::string TwoPresets(const std::string& declaration, const Texts& first, const std::wstring& second,
                       std::string (*encode)(const std::wstring&)) {
    const auto attribute = [&](const char* name, const std::wstring& value) {
        return std::string(" ") + name + "=\"" + encode(value) + "\"";
    };
    return declaration + "<zup_cmdline_encoder version=\"1\" current=\"0\"><preset" + attribute("name", first.name) +
           attribute("encoder", first.encoder) + attribute("ext", first.ext) + attribute("param", first.param) +
           " bps=\"16\"/><preset" + attribute("name", second) + " encoder=\"e.exe\" ext=\"x\" param=\"p\" bps=\"8\" " +
           "tagtype=\"4\"/></zup_cmdline_encoder>";
}

// The bytes the add-in writes for those two presets.
std::string Saved(const Texts& first, const std::wstring& second) {
    const auto preset = [](const Texts& t, const char* numbers) {
        return "\t<preset \r\n\t\tname=\"" + Escaped(t.name) + "\" \r\n\t\tencoder=\"" + Escaped(t.encoder) +
               "\" \r\n\t\text=\"" + Escaped(t.ext) + "\" \r\n\t\tparam=\"" + Escaped(t.param) + "\" \r\n" + numbers +
               "\t/>\r\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<zup_cmdline_encoder \r\n"
           "\tversion=\"1\" \r\n\tcurrent=\"0\">\r\n" +
           preset(first, "\t\tbps=\"16\" \r\n\t\ttagtype=\"0\"\r\n") +
           preset({second, L"e.exe", L"x", L"p"}, "\t\tbps=\"8\" \r\n\t\ttagtype=\"4\"\r\n") + "</zup_cmdline_encoder>\r\n";
}

std::string InUtf8(const std::wstring& text) { return XmlAttribute(Utf8(text)); }
std::string InGb2312(const std::wstring& text) { return XmlAttribute(Narrow(text, 936)); }
std::string InAnsi(const std::wstring& text) { return XmlAttribute(Narrow(text)); }

std::string Utf16File(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : Widen(utf8, CP_UTF8)) bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
}

// Each kind of file an editor writes: read whole, shown whole in the dialog, edited there with text
// of every script and written back, byte for byte as the add-in writes any file, the untouched
// preset's text included.
TEST(PresetsInAnyFolder, EveryKindOfFileIsEditedInTheDialogAndWrittenBackWhole) {
    const std::wstring mixed = L"Gr\u00FC\u00DFe \u66F2 \U0001F3B5";  // Latin, CJK and an emoji
    const Texts unicode{mixed, L"C:\\" + mixed + L"\\flac.exe", L"fl\u00E9\u66F2", L"-T \"" + mixed + L"\" - -o \"%d\""};
    const std::wstring chinese = L"\u65E0\u635F FLAC \u6700\u4F73";
    const Texts gb2312{chinese, L"C:\\\u5DE5\u5177\\flac.exe", L"\u65E0", L"-T \"" + chinese + L"\" - \"%d\""};
    const std::wstring ansi = kName;
    const Texts inAnsi{ansi, L"C:\\" + ansi + L"\\flac.exe", L"x", L"-T \"" + ansi + L"\" - \"%d\""};
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const struct {
        const char* what;
        std::string file;
        Texts shown;
        std::wstring kept;
    } cases[] = {
        {"UTF-8, declared", TwoPresets(utf8, unicode, mixed, InUtf8), unicode, mixed},
        {"UTF-8 without a declaration", TwoPresets("", unicode, mixed, InUtf8), unicode, mixed},
        {"utf-8 in lower case", TwoPresets("<?xml version=\"1.0\" encoding=\"utf-8\"?>", unicode, mixed, InUtf8), unicode,
         mixed},
        {"GB2312", TwoPresets("<?xml version=\"1.0\" encoding=\"GB2312\"?>", gb2312, chinese, InGb2312), gb2312, chinese},
        {"UTF-16 with its byte-order mark", Utf16File(TwoPresets(utf8, unicode, mixed, InUtf8)), unicode, mixed},
        {"the ANSI code page without a declaration", TwoPresets("", inAnsi, ansi, InAnsi), inAnsi, ansi},
    };
    const Texts edited{L"Edited " + mixed, L"C:\\\u5DE5\u5177 \U0001F3B5\\" + mixed + L".exe", L"\u00E9\u66F2\U0001F3B5",
                       L"--tt \"" + mixed + L"\" & '%s' - \"%d\""};
    for (const auto& c : cases) {
        LoadedAddIn addIn(c.file, kFolder);
        ASSERT_TRUE(addIn.Loaded()) << c.what;
        {
            RunningDialog d(addIn.Class());
            ASSERT_TRUE(d.IsOpen()) << c.what;
            EXPECT_EQ(Utf8(d.Text(IDC_NAME)), Utf8(c.shown.name)) << c.what;
            EXPECT_EQ(Utf8(d.Text(IDC_PROGRAM)), Utf8(c.shown.encoder)) << c.what;
            EXPECT_EQ(Utf8(d.Text(IDC_EXTENSION)), Utf8(c.shown.ext)) << c.what;
            EXPECT_EQ(Utf8(d.Text(IDC_PARAMETER)), Utf8(c.shown.param)) << c.what;
            const std::vector<std::wstring> names = d.Items(IDC_PRESET_LIST);
            EXPECT_EQ(names.size(), 2u) << c.what;
            EXPECT_EQ(Utf8(names.size() == 2 ? names[1] : L""), Utf8(c.kept)) << c.what;
            d.SetText(IDC_NAME, edited.name);
            d.SetText(IDC_PROGRAM, edited.encoder);
            d.SetText(IDC_EXTENSION, edited.ext);
            d.SetText(IDC_PARAMETER, edited.param);
            d.Click(IDOK);
            EXPECT_EQ(d.Result(), 0) << c.what;
        }
        EXPECT_EQ(addIn.CurrentExtension(), edited.ext) << c.what;
        addIn.Unload();
        EXPECT_EQ(zup::test::ReadFileBytes(addIn.PresetFile()), Saved(edited, c.kept)) << c.what;
    }
}

TEST(PresetsInAnyFolder, ASaveThatFailsKeepsTheOldFileWholeAndSaysSo) {
    LoadedAddIn addIn(kFlacFirst, kFolder);
    ASSERT_TRUE(addIn.Loaded());
    // The save writes a file beside the old one first; a folder in its place makes that fail.
    ASSERT_TRUE(::CreateDirectoryW((addIn.PresetFile() + L".tmp").c_str(), nullptr));
    EditInTheDialog(addIn.Class());
    std::wstring report;
    {
        const DebugOutputCapture debugOutput;
        addIn.Unload();
        report = debugOutput.Text();
    }
    EXPECT_EQ(zup::test::ReadFileBytes(addIn.PresetFile()), kFlacFirst);
    EXPECT_NE(report.find(L"zup_clienc: the presets could not be saved to \""), std::wstring::npos) << Utf8(report);
    EXPECT_NE(report.find(L"zup_clienc.xml\": "), std::wstring::npos) << Utf8(report);
    EXPECT_NE(report.find(L"the edits of this session are lost"), std::wstring::npos) << Utf8(report);
    ASSERT_TRUE(addIn.Reload()) << "the add-in still loads";
    EXPECT_EQ(addIn.CurrentExtension(), L"flac");
}

}  // namespace
