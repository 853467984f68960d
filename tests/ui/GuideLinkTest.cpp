// The settings dialog's "Download encoders" link as a user meets it: it opens the guide beside the
// add-in, in the dialog's language, at the section on the encoders, through the program that opens
// web pages; with no guide there it is disabled. Run once under each locale of ZUP_UI_LOCALES, with
// the guide that the tests' table gives its language; the add-in lies in a folder that no ANSI code
// page can name.
#include "DialogDriver.h"
#include "OpenProbe.h"
#include "UiLanguages.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// The guide that stands in for a missing one.
const wchar_t* const kFallbackGuide = kUiLanguages[0].guide;

// A file URL read back as the path it names, with "/" for "\": "%XX" are the bytes of its UTF-8.
std::wstring Unescaped(const std::string& url) {
    std::string bytes;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            bytes += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += url[i];
        }
    }
    return Widen(bytes, CP_UTF8);
}

std::wstring ForwardSlashes(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return path;
}

class GuideLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(language, nullptr) << "UI language " << std::hex << ::GetUserDefaultUILanguage() << " is not in the table";
        ASSERT_TRUE(addIn.Loaded());
        ASSERT_TRUE(CopyFileTo(BuiltFile(L"ui_open_probe.exe"), browser));
    }
    // Clicks the dialog's link as the mouse does.
    static void Click(HWND link) {
        ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        ::SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        ::SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }

    // Every guide but those in `kept` goes; those are there.
    void LayGuides(const std::vector<const wchar_t*>& kept) {
        for (const UiLanguage& l : kUiLanguages) ::DeleteFileW(addIn.File(l.guide).c_str());
        for (const wchar_t* guide : kept) ASSERT_TRUE(WriteFileBytes(addIn.File(guide), "<html></html>"));
    }

    const UiLanguage* language = UiLanguageOf(::GetUserDefaultUILanguage());
    LoadedAddIn addIn{std::nullopt, kNonAnsiFolderName};
    TempDir tools{L"zupbrowser"};
    std::wstring browser = tools / L"browser.exe";
};

TEST_F(GuideLink, OpensTheSectionOnTheEncodersInTheGuideOfTheDialogsLanguage) {
    struct Case {
        std::vector<const wchar_t*> guides;  // beside the add-in
        const wchar_t* opened;
    } cases[] = {
        {{kFallbackGuide, language->guide}, language->guide},
        {{kFallbackGuide}, kFallbackGuide},  // the first language's guide stands in for a missing one
    };
    for (const Case& c : cases) {
        LayGuides(c.guides);
        ::DeleteFileW((browser + L".opened").c_str());
        RegisteredFileType pages(L".html", browser);
        ASSERT_TRUE(pages.Ok());

        RunningDialog d(addIn.Class());
        const HWND link = d.Item(IDC_DOWNLOAD_LINK);
        EXPECT_TRUE(::IsWindowEnabled(link));
        // The tooltip shows the address; it names the guide's file in the add-in's folder.
        const std::string url = LinkToolText(link);
        EXPECT_EQ(url.find_first_of("\x80\xFF "), std::string::npos) << "ASCII, whatever the code page: " << url;
        EXPECT_EQ(Utf8(Unescaped(url)), Utf8(L"file:///" + ForwardSlashes(addIn.File(c.opened)) + L"#encoders"));
        Click(link);
        EXPECT_TRUE(d.IsOpen());
        EXPECT_EQ(OpenedLines(browser), (std::vector<std::string>{"opened \"" + url + "\""}))
            << "the program of .html files gets the whole address";
        d.Cancel();
    }
}

TEST_F(GuideLink, IsDisabledWithoutAGuideBesideTheAddIn) {
    // Neither the guide of the dialog's language nor the one that stands in for it: the other
    // languages' guides do not stand in.
    std::vector<const wchar_t*> others;
    for (const UiLanguage& l : kUiLanguages) {
        if (l.guide != kFallbackGuide && l.guide != language->guide) others.push_back(l.guide);
    }
    LayGuides(others);
    RegisteredFileType pages(L".html", browser);
    ASSERT_TRUE(pages.Ok());
    RunningDialog d(addIn.Class());
    const HWND link = d.Item(IDC_DOWNLOAD_LINK);
    EXPECT_FALSE(::IsWindowEnabled(link));
    EXPECT_EQ(LinkToolText(link), "");
    Click(link);
    EXPECT_TRUE(OpenedLines(browser).empty());
    d.Cancel();
}

}  // namespace
