// The dialog a system gets in its own language: run once under each locale of ZUP_UI_LOCALES, with
// the texts and font that the tests' table gives its language.
#include "DialogDriver.h"
#include "Dialogs.h"
#include "UiLanguages.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

using namespace zup;
using namespace zup::test;

namespace {

const UiLanguage* UsersLanguage() { return UiLanguageOf(::GetUserDefaultUILanguage()); }

TEST(SettingsDialogLanguage, ShowsTheTemplateOfTheSystemsLanguage) {
    const UiLanguage* language = UsersLanguage();
    ASSERT_NE(language, nullptr) << "UI language " << std::hex << ::GetUserDefaultUILanguage() << " is not in the table";
    ASSERT_EQ(::GetACP(), language->codePage) << "the test runs under the wrong locale";
    LoadedAddIn addIn;
    ASSERT_TRUE(addIn.Loaded());
    RunningDialog d(addIn.Class());
    ASSERT_NE(d.Window(), nullptr);
    EXPECT_EQ(Utf8(WindowText(d.Window())), Utf8(language->caption));
    EXPECT_EQ(Utf8(d.Text(IDC_CREATE)), Utf8(language->controls[1]));
    EXPECT_EQ(Utf8(d.Text(IDOK)), Utf8(language->controls[10]));
    EXPECT_EQ(Utf8(d.Text(IDC_DOWNLOAD_LINK)), Utf8(language->controls[21]));
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(d.Window(), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(Utf8(font.lfFaceName), Utf8(language->font));
    // The list texts are the same in every language.
    EXPECT_EQ(d.Items(IDC_FORMAT_LIST),
              (std::vector<std::wstring>{L"32 bit (IEEE Float)", L" 8 bit", L"16 bit", L"24 bit", L"32 bit"}));
    EXPECT_EQ(d.Items(IDC_TAG_LIST), (std::vector<std::wstring>{L"None", L"ID3v1", L"ID3v2", L"APEv2", L"ID3v1 & APEv2",
                                                               L"ID3v1 & ID3v2", L"Native"}));
    d.Cancel();
}

// A name in the script of the language, and one in every script, reach the store and come back
// unchanged.
TEST(SettingsDialogLanguage, NamesInTheLanguagesScriptAndInAnyOtherComeBackWhole) {
    const UiLanguage* language = UsersLanguage();
    ASSERT_NE(language, nullptr);
    for (const std::wstring& name : {std::wstring(language->presetName), std::wstring(L"Gr\u00FC\u00DFe \u66F2 \U0001F3B5")}) {
        LoadedAddIn addIn;
        ASSERT_TRUE(addIn.Loaded());
        RunningDialog d(addIn.Class());
        d.SetText(IDC_NAME, name);
        d.SetText(IDC_EXTENSION, L"m4a");
        d.Click(IDOK);
        ASSERT_EQ(d.Result(), 0);
        RunningDialog again(addIn.Class());
        EXPECT_EQ(Utf8(again.Text(IDC_NAME)), Utf8(name));
        EXPECT_EQ(Utf8(again.Items(IDC_PRESET_LIST)[0]), Utf8(name));
        again.Cancel();
    }
}

}  // namespace
