// The add-in in a folder whose name the ANSI code page cannot spell, as under a user name or a
// localised program folder in another script: the preset file beside it is read at load, and the
// edits a user makes in the dialog are written there at unload. Built twice, run under code page
// 1252 and under 936.
#include "DialogDriver.h"
#include "common/DebugOutput.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup_test;

namespace {

const wchar_t* const kFolder = zup_test::kNonAnsiFolderName;

const wchar_t* const kName = zup_test::kAnsiPresetName;

const char kFlacFirst[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zup_cmdline_encoder version=\"1\" current=\"0\">\n"
    "  <preset name=\"FLAC\" encoder=\"flac.exe\" ext=\"flac\" param=\"- -o &quot;%d&quot;\" bps=\"16\" tagtype=\"0\"/>\n"
    "  <preset name=\"MP3\" encoder=\"lame.exe\" ext=\"mp3\" param=\"- &quot;%d&quot;\" bps=\"16\" tagtype=\"5\"/>\n"
    "</zup_cmdline_encoder>\n";

bool AnsiCanSpell(const std::wstring& text) {
    BOOL usedDefault = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &usedDefault);
    return !usedDefault;
}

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
    EXPECT_FALSE(AnsiCanSpell(addIn.Folder()));
    EXPECT_TRUE(AnsiCanSpell(kName));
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

    const std::string file = zup_test::ReadFileBytes(addIn.PresetFile());
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("\t\tname=\"" + Utf8(kName) + "\" \r\n\t\tencoder=\"flac.exe\" \r\n\t\text=\"fla\" \r\n"),
              std::string::npos)
        << "the name in UTF-8, the layout of a saved file:\n"
        << file;
    EXPECT_FALSE(zup_test::FileExists(addIn.PresetFile() + L".tmp"));

    // The next start reads the edit back.
    ASSERT_TRUE(addIn.Reload());
    EXPECT_EQ(addIn.CurrentExtension(), L"fla");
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
    EXPECT_EQ(zup_test::ReadFileBytes(addIn.PresetFile()), kFlacFirst);
    EXPECT_NE(report.find(L"zup_clienc: the presets could not be saved to \""), std::wstring::npos) << Utf8(report);
    EXPECT_NE(report.find(L"zup_clienc.xml\": "), std::wstring::npos) << Utf8(report);
    EXPECT_NE(report.find(L"the edits of this session are lost"), std::wstring::npos) << Utf8(report);
    ASSERT_TRUE(addIn.Reload()) << "the add-in still loads";
    EXPECT_EQ(addIn.CurrentExtension(), L"flac");
}

}  // namespace
