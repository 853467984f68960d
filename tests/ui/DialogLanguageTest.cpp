// The dialog a system gets in its own language: built once for an English and once for a
// Simplified Chinese system (LC_ALL), with the texts and font that each must show.
#include "DialogDriver.h"
#include "Dialogs.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

using namespace zup_test;

namespace {

struct Expected {
    const char* caption;
    const char* font;
    const char* create;
    const char* ok;
    const char* link;
};

#ifdef EXPECT_SIMPLIFIED_CHINESE
const Expected kExpected = {"命令行编码器", "宋体", "新建", "确定", "下载编码器"};
constexpr UINT kCodePage = 936;
#else
const Expected kExpected = {"Command Line Encoder", "MS Sans Serif", "Create", "OK", "Download encoders"};
constexpr UINT kCodePage = 1252;
#endif

TEST(SettingsDialogLanguage, ShowsTheTemplateOfTheSystemsLanguage) {
    ASSERT_EQ(::GetACP(), kCodePage) << "the test runs under the wrong locale";
    LoadedAddIn addIn;
    ASSERT_TRUE(addIn.Loaded());
    RunningDialog d(addIn.Class());
    ASSERT_NE(d.Window(), nullptr);
    EXPECT_EQ(Utf8(WindowText(d.Window())), kExpected.caption);
    EXPECT_EQ(Utf8(d.Text(IDC_CREATE)), kExpected.create);
    EXPECT_EQ(Utf8(d.Text(IDOK)), kExpected.ok);
    EXPECT_EQ(Utf8(d.Text(IDC_DOWNLOAD_LINK)), kExpected.link);
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(d.Window(), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(Utf8(font.lfFaceName), kExpected.font);
    // The list texts are the same in both languages.
    EXPECT_EQ(d.SelectedText(IDC_FORMAT_LIST), L"16 bit");
    EXPECT_EQ(d.SelectedText(IDC_TAG_LIST), L"ID3v1 & APEv2");
    EXPECT_EQ(d.Items(IDC_TAG_LIST).back(), L"Native") << "the seventh choice";
    d.Cancel();
}

TEST(SettingsDialogLanguage, ChineseTextsRoundTripThroughTheAnsiCodePage) {
    LoadedAddIn addIn;
    ASSERT_TRUE(addIn.Loaded());
    {
        RunningDialog d(addIn.Class());
        // Characters of the system's code page reach the store and come back unchanged.
#ifdef EXPECT_SIMPLIFIED_CHINESE
        const std::wstring name = L"我的编码器";
#else
        const std::wstring name = L"Mon encodeur \u00e9t\u00e9";
#endif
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
