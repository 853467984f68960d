// `zuphost configure` opens the add-in's own settings dialog, as the player's menu does; the test
// works the dialog in the zuphost process as a user would, and the edits are in the preset file once
// zuphost has unloaded the add-in, where `zuphost presets` lists them. A save that fails is told.
#include "Dialogs.h"
#include "HostRun.h"
#include "TestPaths.h"
#include "common/Handle.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zup;

namespace {

using zup::test::AddInFolder;
using zup::test::HostResult;
using zup::test::HostRun;
using zup::test::RunHost;

using zup::test::Utf8;

const wchar_t* const kName = zup::test::kAnsiPresetName;

const std::string kFlacFirst =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zup_cmdline_encoder version=\"1\" current=\"0\">\n"
    "  <preset name=\"FLAC\" encoder=\"flac.exe\" ext=\"flac\" param=\"- -o &quot;%d&quot;\" bps=\"16\" tagtype=\"0\"/>\n"
    "</zup_cmdline_encoder>\n";

// Renames the current preset and changes its extension in zuphost's dialog, then presses OK.
// `shown` runs once the dialog is there (the add-in has read its preset file then).
HostResult ConfigureAndEdit(const AddInFolder& folder, const std::function<void()>& shown = {}) {
    HostRun run(folder, L"configure");
    EXPECT_TRUE(run.Started());
    const HWND dialog = zup::test::WaitForDialog(run.ThreadId());
    EXPECT_NE(dialog, nullptr) << "the settings dialog did not show";
    if (shown) shown();
    if (dialog) {
        ::SendMessageW(::GetDlgItem(dialog, IDC_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kName));
        ::SendMessageW(::GetDlgItem(dialog, IDC_EXTENSION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"fla"));
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    }
    return run.Wait();
}

TEST(HostConfigure, TheDialogsEditsAreSavedAtUnloadAndListedNext) {
    const AddInFolder folder(&kFlacFirst);
    ASSERT_TRUE(folder.Ready());
    const HostResult configure = ConfigureAndEdit(folder);
    EXPECT_EQ(configure.exitCode, 0u) << configure.err;
    EXPECT_NE(configure.out.find("settings dialog closed with OK\n"), std::string::npos) << configure.out;
    EXPECT_NE(configure.out.find("the add-in saved its presets to " + Utf8(folder.PresetFile()) + "\n"), std::string::npos)
        << configure.out;
    EXPECT_TRUE(IsWellFormedUtf8(configure.out));

    const HostResult listing = RunHost(folder, L"presets");
    EXPECT_NE(listing.out.find("1 preset, current 0\n*  0  " + Utf8(kName) + "\n      encoder flac.exe, ext fla, "),
              std::string::npos)
        << listing.out;
    const std::string info = RunHost(folder, L"info").out;
    EXPECT_NE(info.find("current preset's extension: fla\n"), std::string::npos) << info;
}

TEST(HostConfigure, ASaveThatFailsIsToldAndTheFileKept) {
    const AddInFolder folder(&kFlacFirst);
    ASSERT_TRUE(folder.Ready());
    // The save writes a file beside the old one first; a folder in its place makes that fail.
    ASSERT_TRUE(::CreateDirectoryW((folder.PresetFile() + L".tmp").c_str(), nullptr));
    const HostResult configure = ConfigureAndEdit(folder);
    EXPECT_EQ(configure.exitCode, 1u) << "the add-in failed to save";
    EXPECT_NE(configure.err.find("zup_clienc: the presets could not be saved to \""), std::string::npos) << configure.err;
    EXPECT_NE(configure.err.find("the edits of this session are lost"), std::string::npos) << configure.err;
    EXPECT_EQ(configure.out.find("saved its presets"), std::string::npos) << configure.out;
    EXPECT_EQ(zup::test::ReadFileBytes(folder.PresetFile()), kFlacFirst);
}

// The user made the preset file read-only: the save fails like any other, and says why. (The test
// runs as a user other than root, whom Wine holds to the attribute as Windows holds everyone.)
TEST(HostConfigure, AReadOnlyPresetFileIsKeptAndTheFailedSaveTold) {
    const AddInFolder folder(&kFlacFirst);
    ASSERT_TRUE(folder.Ready());
    ASSERT_TRUE(::SetFileAttributesW(folder.PresetFile().c_str(), FILE_ATTRIBUTE_READONLY));
    const HostResult configure = ConfigureAndEdit(folder);
    EXPECT_EQ(configure.exitCode, 1u) << "the add-in failed to save";
    EXPECT_NE(configure.err.find("zup_clienc: the presets could not be saved to \""), std::string::npos) << configure.err;
    EXPECT_NE(configure.err.find("(error 5)"), std::string::npos) << "access denied: " << configure.err;
    EXPECT_EQ(zup::test::ReadFileBytes(folder.PresetFile()), kFlacFirst);
    EXPECT_TRUE(::GetFileAttributesW(folder.PresetFile().c_str()) & FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(folder.PresetFile().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program held the preset file, letting nobody read it, when the add-in was loaded: the
// dialog shows the built-in presets, and its save, made after the other program let go, does not
// replace the user's file with them. The report says why.
TEST(HostConfigure, APresetFileThatCouldNotBeReadIsNeverReplaced) {
    const AddInFolder folder(&kFlacFirst);
    ASSERT_TRUE(folder.Ready());
    FileHandle holder(::CreateFileW(folder.PresetFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const HostResult configure = ConfigureAndEdit(folder, [&] { holder.Close(); });
    EXPECT_EQ(configure.exitCode, 1u) << "the add-in did not save";
    // (The path passes the debug output in the ANSI code page, which cannot spell the test's folder.)
    EXPECT_NE(configure.err.find("zup_clienc: the presets could not be saved to \""), std::string::npos) << configure.err;
    EXPECT_NE(configure.err.find("\": the file could not be read when the add-in was loaded: "), std::string::npos)
        << configure.err;
    EXPECT_NE(configure.err.find("(error 32); the built-in presets stood in for its presets. The file is unchanged"),
              std::string::npos)
        << "a sharing violation: " << configure.err;
    EXPECT_EQ(test::ReadFileBytes(folder.PresetFile()), kFlacFirst);
}

}  // namespace
