// The settings dialog of the built add-in, opened through Configure and worked as a user would.
// What lands in the store shows in a reopened dialog (the store lives while the library stays
// loaded) and in the extension that a new encoder instance reports.
#include "DialogDriver.h"
#include "UiLanguages.h"
#include "presets/BuiltInPresets.h"
#include "ui/SettingsDialogIds.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// --- the template ---

// The layout, the same in every language; the texts are the language's (UiLanguages.h).
struct ExpectedItem {
    // 0xFFFF marks the controls without an id of their own, so several rows share it and a row is
    // found by its position, not by its id.
    WORD id;
    const wchar_t* className;
    DWORD style;
    short x, y, cx, cy;  // the link's width is the language's
};

// The order is part of the expectation: row i is compared with item i of the template and with
// language.controls[i], so a control moved in the template has to move here and in the language
// table too. The styles are compared whole, so one changed bit fails. The link's width of 0 is not
// compared; the test puts the language's downloadWidth in its place.
const ExpectedItem kItems[kDialogControls] = {
    {1002, L"COMBOBOX", 0x50210003, 53, 7, 162, 258},
    {1003, L"BUTTON", 0x50010000, 219, 7, 36, 14},
    {1004, L"BUTTON", 0x50010000, 257, 7, 36, 14},
    {1006, L"EDIT", 0x50810080, 53, 39, 162, 14},
    {1008, L"EDIT", 0x50810080, 53, 57, 214, 14},
    {1007, L"BUTTON", 0x50010000, 271, 57, 15, 14},
    {1009, L"EDIT", 0x50810080, 53, 75, 60, 14},
    {1010, L"EDIT", 0x50810080, 53, 93, 233, 14},
    {1011, L"COMBOBOX", 0x50210003, 53, 138, 100, 81},
    {1012, L"COMBOBOX", 0x50210003, 53, 155, 100, 71},
    {1, L"BUTTON", 0x50010001, 187, 182, 50, 14},
    {2, L"BUTTON", 0x50010000, 243, 182, 50, 14},
    {0xFFFF, L"STATIC", 0x50020200, 7, 7, 45, 12},
    {0xFFFF, L"BUTTON", 0x50000007, 7, 27, 286, 148},
    {0xFFFF, L"STATIC", 0x50020200, 13, 39, 38, 14},
    {0xFFFF, L"STATIC", 0x50020200, 13, 57, 38, 14},
    {0xFFFF, L"STATIC", 0x50020200, 13, 75, 38, 14},
    {0xFFFF, L"STATIC", 0x50020200, 13, 93, 38, 14},
    {0xFFFF, L"STATIC", 0x50020000, 53, 110, 233, 24},
    {0xFFFF, L"STATIC", 0x50020200, 13, 138, 38, 12},
    {0xFFFF, L"STATIC", 0x50020200, 13, 155, 38, 12},
    {1014, L"STATIC", 0x50020000, 7, 188, 0, 8},
};

TEST(SettingsDialogTemplate, OneLayoutInEveryLanguage) {
    // Mapped as data, the library runs none of its code, and the handle serves only to read
    // resources.
    HMODULE module = ::LoadLibraryExW(zup::test::BuiltFile(L"zup_clienc.dll").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    std::vector<LANGID> carried = ResourceLanguages(module, RT_DIALOG, MAKEINTRESOURCEW(IDD_SETTINGS));
    std::vector<LANGID> expected = TableLanguages();
    // Both lists are sorted because the order in which the resources are enumerated need not be
    // the table's; only the set of languages has to agree.
    std::sort(carried.begin(), carried.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(carried, expected) << "the dialog's languages are the table's";
    for (const UiLanguage& language : kUiLanguages) {
        const DialogTemplate t = ReadDialogTemplate(module, IDD_SETTINGS, language.id);
        ASSERT_TRUE(t.found) << language.name;
        EXPECT_EQ(t.style, 0x80C800C0u) << language.name;
        EXPECT_EQ(t.exStyle, 0u);
        EXPECT_EQ(t.cx, 300);
        EXPECT_EQ(t.cy, 203);
        EXPECT_EQ(t.menu, L"");
        EXPECT_EQ(t.windowClass, L"");
        EXPECT_EQ(Utf8(t.caption), Utf8(language.caption)) << language.name;
        EXPECT_EQ(Utf8(t.fontName), Utf8(language.font)) << language.name;
        EXPECT_EQ(t.pointSize, language.points) << language.name;
        // This has to be an ASSERT: the loop below indexes kItems and language.controls by the
        // template's own item count, which a template with extra controls would take past their
        // ends.
        ASSERT_EQ(t.items.size(), std::size(kItems)) << language.name;
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            const TemplateItem& got = t.items[i];
            const ExpectedItem& want = kItems[i];
            const std::string label = std::string(language.name) + ", control #" + std::to_string(i + 1);
            EXPECT_EQ(got.id, want.id) << label;
            EXPECT_EQ(got.className, want.className) << label;
            EXPECT_EQ(got.style, want.style) << label << ": style " << std::hex << got.style;
            EXPECT_EQ(got.exStyle, 0u) << label;
            EXPECT_EQ(Utf8(got.text), Utf8(language.controls[i])) << label;
            // A translated link text needs its own width, so this one measure comes from the
            // language; the position and height stay those of the shared layout.
            const short width = want.id == IDC_DOWNLOAD_LINK ? language.downloadWidth : want.cx;
            EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
                      (std::vector<short>{want.x, want.y, width, want.cy}))
                << label;
        }
    }
    ::FreeLibrary(module);
}

// --- the running dialog ---

const std::vector<std::wstring> kFormats = {L"32 bit (IEEE Float)", L" 8 bit", L"16 bit", L"24 bit", L"32 bit"};
// The items in list order. Tests choose by position, so a moved item also changes what
// Choose(IDC_TAG_LIST, 2) means, and kTagTypes has to move with it.
const std::vector<std::wstring> kTags = {L"None", L"ID3v1", L"ID3v2", L"APEv2", L"ID3v1 & APEv2", L"ID3v1 & ID3v2",
                                         L"Native"};
// The widths and tag types that the items of the two lists stand for, in their order.
const std::vector<int> kFormatWidths = {0, 8, 16, 24, 32};
// The position in the list is not the tag type: position 2, "ID3v2", stands for 8, and position 3,
// "APEv2", for 4. The combined items are sums: 5 is 1 + 4 and 9 is 1 + 8.
const std::vector<int> kTagTypes = {0, 1, 8, 4, 5, 9, 16};

// The add-in without a preset file holds its built-in presets: the dialog shows them.
const int kBuiltIn = static_cast<int>(BuiltInPresetCount);
// With no preset file the dialog opens on this preset, so it is what the tests expect wherever
// nothing was stored.
const BuiltInPreset& kFirst = BuiltInPresets[0];

// The item of `value` in a list whose items stand for `values`.
std::wstring ItemOf(const std::vector<std::wstring>& items, const std::vector<int>& values, int value) {
    // A value that no item stands for gives a text that is in neither list, such as "(no item for
    // 40)", so the comparison fails and its message names the value instead of the lookup running
    // past the end.
    const auto at = std::find(values.begin(), values.end(), value);
    return at == values.end() ? L"(no item for " + std::to_wstring(value) + L")" : items[at - values.begin()];
}

// The six values of built-in preset `p` as the fields and lists show them, under `name`.
std::vector<std::wstring> ShownOf(const BuiltInPreset& p, const std::wstring& name) {
    // The order has to be that of SettingsDialog::Shown: name, program, extension, parameter,
    // format, tags. The two are compared as whole vectors.
    return {name, p.encoder, p.ext, p.param, ItemOf(kFormats, kFormatWidths, p.bps), ItemOf(kTags, kTagTypes, p.tagtype)};
}
std::vector<std::wstring> ShownOf(const BuiltInPreset& p) { return ShownOf(p, p.name); }

// The first built-in preset whose tag item is another than the first preset's.
int FirstWithOtherTags() {
    // Begins at 1 because preset 0 is the one compared against. The result 0 therefore means that
    // no such preset exists, and a test that needs a real change of tags has to check for it.
    for (int i = 1; i < kBuiltIn; ++i)
        if (BuiltInPresets[i].tagtype != kFirst.tagtype) return i;
    return 0;
}

// The name Create gives the preset it appends to a list of `count`.
std::wstring CreatedName(int count) { return L"New preset (" + std::to_wstring(count + 1) + L")"; }

// Gives each test a freshly loaded add-in and at most one dialog held by the fixture. A test opens
// the dialog, works it, then closes and reopens it to see what the store took, since the fields
// alone also show text that was not committed.
class SettingsDialog : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests need not check the load
    // again.
    void SetUp() override { ASSERT_TRUE(addIn.Loaded()); }
    RunningDialog* Open() {
        // The new dialog is built before the assignment destroys the old object, so an earlier
        // dialog has to be closed by then. The assignment also ends the life of the object that an
        // earlier Open returned: after a second Open or a Reopen, use `dialog` and not the old
        // reference.
        dialog = std::make_unique<RunningDialog>(addIn.Class());
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(dialog->Window(), nullptr) << "the dialog did not show";
        return dialog.get();
    }
    // The six values of the preset shown in the fields and lists.
    std::vector<std::wstring> Shown() const {
        return {dialog->Text(IDC_NAME),       dialog->Text(IDC_PROGRAM),
                dialog->Text(IDC_EXTENSION),  dialog->Text(IDC_PARAMETER),
                dialog->SelectedText(IDC_FORMAT_LIST), dialog->SelectedText(IDC_TAG_LIST)};
    }
    // Closes with Cancel and opens again: what the store holds now.
    void Reopen() {
        // Cancel drops only what is still in the fields. Whatever a change of preset, Create or
        // Delete already did to the store stays, and this is what the reopened dialog shows.
        dialog->Cancel();
        Open();
    }

    // Declared before the dialog so that it is destroyed after it: the dialog runs on the class of
    // this loaded library.
    LoadedAddIn addIn;
    std::unique_ptr<RunningDialog> dialog;
};

TEST_F(SettingsDialog, OpensOnTheCurrentPresetWithTheListsFilled) {
    RunningDialog& d = *Open();
    ASSERT_TRUE(d.IsOpen());
    const std::vector<std::wstring> names = d.Items(IDC_PRESET_LIST);
    ASSERT_EQ(names.size(), BuiltInPresetCount);
    // Indexing is sound here because the ASSERT above has stopped the test if the list has another
    // length.
    for (int i = 0; i < kBuiltIn; ++i) EXPECT_EQ(names[i], BuiltInPresets[i].name) << "list position " << i;
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), 0);
    EXPECT_EQ(d.Items(IDC_FORMAT_LIST), kFormats);
    EXPECT_EQ(d.Items(IDC_TAG_LIST), kTags);
    // Each tag item carries its tag type as item data, so the type does not depend on the
    // position: the item at 2 has to return 8.
    for (std::size_t i = 0; i < kTagTypes.size(); ++i)
        EXPECT_EQ(::SendMessageW(d.Item(IDC_TAG_LIST), CB_GETITEMDATA, static_cast<WPARAM>(i), 0), kTagTypes[i])
            << "tag item " << i;
    EXPECT_EQ(Shown(), ShownOf(kFirst));
    EXPECT_EQ(d.FocusId(), IDC_PRESET_LIST);
    EXPECT_EQ(d.Text(IDC_DOWNLOAD_LINK), L"Download encoders");
    d.Click(IDCANCEL);
    EXPECT_EQ(d.Result(), 1) << "Cancel";
}

// Checks the link as the dialog sets it up: its styles, its font, a size fitted to the text in
// place of the template's, and an unchanged origin. The last part sends it a press, a move and a
// release.
TEST_F(SettingsDialog, DownloadLinkIsSizedToItsTextAndTakesNoFocus) {
    RunningDialog& d = *Open();
    const HWND link = d.Item(IDC_DOWNLOAD_LINK);
    // Without SS_NOTIFY a static control lets the mouse through to its parent and would see no
    // clicks.
    EXPECT_NE(::GetWindowLongW(link, GWL_STYLE) & SS_NOTIFY, 0);
    EXPECT_EQ(::GetWindowLongW(link, GWL_STYLE) & WS_TABSTOP, 0);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(link, WM_GETFONT, 0, 0));
    EXPECT_EQ(font, reinterpret_cast<HFONT>(::SendMessageW(d.Window(), WM_GETFONT, 0, 0))) << "the dialog's font";
    // The text is measured with the link's own font in a device context of the link, so the
    // expected size follows whatever font the system provides and no pixel count is written into
    // the test.
    HDC dc = ::GetDC(link);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT text{0, 0, 0, 0};
    ::DrawTextW(dc, L"Download encoders", -1, &text, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(link, dc);
    RECT client, window;
    ::GetClientRect(link, &client);
    ::GetWindowRect(link, &window);
    EXPECT_EQ(client.right, text.right);
    // The link is two pixels higher than its line of text, while its width is exactly the text's.
    EXPECT_EQ(client.bottom, text.bottom + 2);
    // Still at 7, 188 dialog units.
    RECT units{7, 188, 0, 0};
    ::MapDialogRect(d.Window(), &units);
    // The window rectangle is in screen coordinates, so its corner is brought into the dialog's
    // client area before it is compared with the mapped dialog units.
    POINT origin{window.left, window.top};
    ::ScreenToClient(d.Window(), &origin);
    EXPECT_EQ(origin.x, units.left);
    EXPECT_EQ(origin.y, units.top);
    // No guide lies beside this copy of the add-in: nothing to open.
    EXPECT_FALSE(::IsWindowEnabled(link));
    EXPECT_EQ(LinkToolText(link), "");
    // A click on it leaves the focus where it was.
    d.Choose(IDC_PRESET_LIST, 1);
    ::SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    ::SendMessageW(link, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5000, 5000));  // off the link: no click
    ::SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(5000, 5000));
    // The messages were sent straight to the window procedure, which a disabled window still
    // receives, so this tests the control's own handling and not the system's blocking of input.
    EXPECT_EQ(d.FocusId(), IDC_PRESET_LIST);
    EXPECT_TRUE(d.IsOpen());
}

TEST_F(SettingsDialog, OkStoresTheFieldsAndReturnsZero) {
    RunningDialog& d = *Open();
    // Not the preset the dialog opens on, so the test also shows that OK stores into the chosen
    // preset and that the choice itself is kept.
    d.Choose(IDC_PRESET_LIST, 4);
    d.SetText(IDC_NAME, L"My encoder");
    d.SetText(IDC_PROGRAM, L"C:\\tools\\enc.exe");
    d.SetText(IDC_EXTENSION, L"xyz");
    d.SetText(IDC_PARAMETER, L"-q 5 \"%s\" \"%d\"");
    // Positions count from 0: format 3 is "24 bit" and tag item 2 is "ID3v2", the texts expected
    // after the reopening.
    d.Choose(IDC_FORMAT_LIST, 3);
    d.Choose(IDC_TAG_LIST, 2);
    d.Click(IDOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(addIn.CurrentExtension(), L"xyz");

    Open();
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), 4);
    EXPECT_EQ(dialog->Items(IDC_PRESET_LIST)[4], L"My encoder") << "the list shows the new name once reopened";
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"My encoder", L"C:\\tools\\enc.exe", L"xyz",
                                                  L"-q 5 \"%s\" \"%d\"", L"24 bit", L"ID3v2"}));
}

// OK stores the fields one after another and stops at the first required one that is empty,
// without taking back what it has stored. The cases show the order: the name goes in before
// Program and Parameter are checked, and the extension only after all three.
TEST_F(SettingsDialog, OkWithAnEmptyRequiredFieldStaysOpenOnThatField) {
    struct Case {
        int emptied;
        // Whether the typed name is in the store after the stop. It is not when the name itself is
        // the empty field, and it is when Program or Parameter stops the commit later.
        bool nameStored;
    } cases[] = {{IDC_NAME, false}, {IDC_PROGRAM, true}, {IDC_PARAMETER, true}};
    for (const Case& c : cases) {
        // Each case loads an add-in of its own, because a name stored by one case would still be
        // there in the next.
        LoadedAddIn fresh;
        ASSERT_TRUE(fresh.Loaded());
        RunningDialog d(fresh.Class());
        d.SetText(IDC_NAME, L"typed name");
        d.SetText(IDC_EXTENSION, L"new");
        // Comes after the other texts, since in the first case it has to replace the name typed
        // above.
        d.SetText(c.emptied, L"");
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen()) << "emptied " << c.emptied;
        EXPECT_EQ(d.FocusId(), c.emptied) << "emptied " << c.emptied;
        d.Cancel();
        EXPECT_EQ(fresh.CurrentExtension(), kFirst.ext) << "the extension comes after the stop";

        // Opened after a Cancel, so a typed name seen here was stored by the failed OK.
        RunningDialog again(fresh.Class());
        EXPECT_EQ(again.Text(IDC_NAME), c.nameStored ? L"typed name" : kFirst.name) << "emptied " << c.emptied;
        EXPECT_EQ(again.Text(IDC_PROGRAM), kFirst.encoder) << "emptied " << c.emptied;
        again.Cancel();
    }
}

// The extension is not among the required fields: empty, it neither stops the commit nor is
// replaced by the old one.
TEST_F(SettingsDialog, EmptyExtensionIsAccepted) {
    RunningDialog& d = *Open();
    d.SetText(IDC_EXTENSION, L"");
    d.Click(IDOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(addIn.CurrentExtension(), L"");
}

TEST_F(SettingsDialog, ChoosingAnotherPresetCommitsOrSnapsBack) {
    // A preset with other tags is needed, or a tag list left on the previous preset's item would
    // go unnoticed.
    const int other = FirstWithOtherTags();
    ASSERT_GT(other, 0) << "every built-in preset has the first one's tag type";
    const BuiltInPreset& chosen = BuiltInPresets[other];
    RunningDialog& d = *Open();
    d.SetText(IDC_NAME, L"renamed");
    // Choosing commits the fields to the preset being left, so "renamed" goes to preset 0 before
    // the fields take the values of the chosen one.
    d.Choose(IDC_PRESET_LIST, other);
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), other);
    EXPECT_EQ(d.Text(IDC_NAME), chosen.name);
    EXPECT_EQ(d.SelectedText(IDC_TAG_LIST), ItemOf(kTags, kTagTypes, chosen.tagtype)) << "not the previous preset's tag item";
    EXPECT_EQ(d.Items(IDC_PRESET_LIST)[0], kFirst.name) << "the list keeps the old text";

    d.SetText(IDC_PARAMETER, L"");
    // The target only has to differ from the preset shown: 1 serves unless that is the one shown,
    // and then 2 does. With Parameter empty the commit fails, and the selection goes back.
    d.Choose(IDC_PRESET_LIST, other == 1 ? 2 : 1);
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), other) << "snapped back";
    EXPECT_EQ(d.FocusId(), IDC_PARAMETER);
    EXPECT_EQ(d.Text(IDC_NAME), chosen.name);

    // Cancel reverts nothing: the rename and the choice of preset stay.
    Reopen();
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), other);
    EXPECT_EQ(dialog->Items(IDC_PRESET_LIST)[0], L"renamed");
    EXPECT_EQ(dialog->Text(IDC_PARAMETER), chosen.param) << "the failed commit stored nothing of it";
    EXPECT_EQ(addIn.CurrentExtension(), chosen.ext);
}

TEST_F(SettingsDialog, CreateAppendsAPresetThatTakesTheShownValuesAtOk) {
    // If all tag types were alike this would be 0, and the test would still hold, only with the
    // first preset as the source.
    const int shown = FirstWithOtherTags();
    const std::wstring created = CreatedName(kBuiltIn);
    RunningDialog& d = *Open();
    d.Choose(IDC_PRESET_LIST, shown);
    d.Click(IDC_CREATE);
    const std::vector<std::wstring> names = d.Items(IDC_PRESET_LIST);
    // Create adds one item at the end, so the new preset's position equals the old count,
    // kBuiltIn.
    ASSERT_EQ(names.size(), BuiltInPresetCount + 1);
    EXPECT_EQ(names.back(), created);
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), kBuiltIn);
    EXPECT_EQ(d.FocusId(), IDC_NAME);
    // Only the name changes on Create; the other five fields keep showing the values of the preset
    // that was left. They belong to the new preset only once OK commits them.
    EXPECT_EQ(Shown(), ShownOf(BuiltInPresets[shown], created));
    d.Click(IDOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(addIn.CurrentExtension(), BuiltInPresets[shown].ext);
    Open();
    EXPECT_EQ(Shown(), ShownOf(BuiltInPresets[shown], created));
}

// The counterpart of the test above: without OK the new preset keeps its defaults, empty texts
// with "16 bit" and "None", and none of the values that were still in the fields.
TEST_F(SettingsDialog, CreateThenCancelLeavesADefaultPreset) {
    RunningDialog& d = *Open();
    d.SetText(IDC_PROGRAM, L"");  // the commit fails; Create goes on
    d.Click(IDC_CREATE);
    EXPECT_EQ(d.FocusId(), IDC_NAME);
    EXPECT_EQ(d.Items(IDC_PRESET_LIST).size(), BuiltInPresetCount + 1);
    Reopen();
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), kBuiltIn);
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{CreatedName(kBuiltIn), L"", L"", L"", L"16 bit", L"None"}));
    EXPECT_EQ(addIn.CurrentExtension(), L"");
    // Leaving a preset needs a successful commit. The created name passes, Program is the first
    // empty required field, and so the focus lands there.
    dialog->Choose(IDC_PRESET_LIST, 0);  // an empty Program and Parameter keep it where it is
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), kBuiltIn);
    EXPECT_EQ(dialog->FocusId(), IDC_PROGRAM);
}

TEST_F(SettingsDialog, DeleteMovesToTheSuccessorOrTheFirstAndKeepsTheLastPreset) {
    ASSERT_GE(kBuiltIn, 7) << "the test deletes the sixth preset and two others";
    // What stays last once the sixth and the last are gone.
    const BuiltInPreset& survivor = BuiltInPresets[kBuiltIn - 2];
    RunningDialog& d = *Open();
    d.Choose(IDC_PRESET_LIST, 5);
    // Delete does not commit the fields, so this name goes with the preset and must not turn up in
    // its successor.
    d.SetText(IDC_NAME, L"dropped edit");
    d.Click(IDC_DELETE);
    EXPECT_EQ(d.Items(IDC_PRESET_LIST).size(), BuiltInPresetCount - 1);
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), 5);
    EXPECT_EQ(d.Text(IDC_NAME), BuiltInPresets[6].name) << "the successor";
    EXPECT_EQ(d.FocusId(), IDC_PRESET_LIST);

    // One preset is already gone, so the last position is kBuiltIn - 2 and no longer kBuiltIn - 1.
    d.Choose(IDC_PRESET_LIST, kBuiltIn - 2);  // the last
    d.Click(IDC_DELETE);
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), 0) << "the first, not the one before";
    EXPECT_EQ(d.Text(IDC_NAME), kFirst.name);
    EXPECT_EQ(d.Items(IDC_PRESET_LIST).back(), survivor.name);

    // Two of the presets are gone, so kBuiltIn - 3 more deletions leave one: 18 - 2 - 15 = 1. The
    // selection is on the first item, and each successor moves up into its place, so the list is
    // eaten from the front and the survivor is left.
    for (int i = 0; i < kBuiltIn - 3; ++i) d.Click(IDC_DELETE);
    ASSERT_EQ(d.Items(IDC_PRESET_LIST).size(), 1u);
    d.Click(IDC_DELETE);
    EXPECT_EQ(d.Items(IDC_PRESET_LIST), (std::vector<std::wstring>{survivor.name})) << "the only one stays";
    Reopen();
    EXPECT_EQ(dialog->Items(IDC_PRESET_LIST), (std::vector<std::wstring>{survivor.name}));
    EXPECT_EQ(addIn.CurrentExtension(), survivor.ext);
}

TEST_F(SettingsDialog, BrowseOffersTheProgramAndFillsInTheChosenFile) {
    RunningDialog& d = *Open();
    EXPECT_EQ(d.Text(IDC_PROGRAM), kFirst.encoder);
    // The Open dialog is modal. A click that waited for its handler would come back only after
    // that dialog had closed, and the test has to work it while it is up.
    d.ClickLater(IDC_BROWSE);
    HWND open = d.WaitForOwnedDialog();
    ASSERT_NE(open, nullptr) << "no Open dialog";
    wchar_t name[MAX_PATH] = {};
    ::GetDlgItemTextW(open, 0x47C, name, MAX_PATH);  // the file name box of the Explorer-style dialog
    EXPECT_STREQ(name, kFirst.encoder);
    // One filter entry and no read-only check box. (No ASSERT while the Open dialog is up: it would
    // stay open and hold the test.)
    const HWND types = ::GetDlgItem(open, 0x470);
    // A missing list gives -1, which fails the check without ending the test.
    EXPECT_EQ(types ? ::SendMessageW(types, CB_GETCOUNT, 0, 0) : -1, 1);
    wchar_t type[64] = {};
    if (types) ::SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
    EXPECT_STREQ(type, L"Programs");
    const HWND readOnly = ::GetDlgItem(open, 0x410);
    EXPECT_TRUE(!readOnly || !::IsWindowVisible(readOnly)) << "the read-only check box shows";
    ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
    // Waits up to 1000 * 10 ms, ten seconds, for the Open dialog to go; the field is read only
    // then.
    for (int i = 0; i < 1000 && ::IsWindow(open); ++i) ::Sleep(10);
    EXPECT_EQ(d.Text(IDC_PROGRAM), kFirst.encoder) << "cancelled: unchanged";

    // In a folder that no ANSI code page names whole (CJK, Korean and an emoji).
    const std::wstring folder = addIn.Folder() + L"\\" + kNonAnsiFolderName + L" \U0001F3B5";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring chosen = folder + L"\\my encoder.exe";
    ASSERT_TRUE(zup::test::WriteFileBytes(chosen, "MZ"));
    // Takes the dialog as an argument because it runs twice, the second time on the one that
    // Reopen made. If no Open dialog comes it returns quietly, and the check of the Program field
    // after it fails.
    const auto choose = [&](RunningDialog& in) {
        in.ClickLater(IDC_BROWSE);
        const HWND picker = in.WaitForOwnedDialog();
        if (!picker) return;
        // Typed without its extension: the dialog adds "exe".
        ::SetDlgItemTextW(picker, 0x47C, chosen.substr(0, chosen.size() - 4).c_str());
        ::PostMessageW(picker, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 1000 && ::IsWindow(picker); ++i) ::Sleep(10);
    };
    choose(d);
    EXPECT_EQ(Utf8(d.Text(IDC_PROGRAM)), Utf8(chosen)) << "the path whole";
    // Only the field: the store has the old program until a commit.
    Reopen();
    // The path was only in the field when Cancel closed the dialog, so the store still has the
    // first preset's program.
    EXPECT_EQ(dialog->Text(IDC_PROGRAM), kFirst.encoder);
    // Committed, the preset holds the path whole.
    choose(*dialog);
    dialog->Click(IDOK);
    EXPECT_EQ(dialog->Result(), 0);
    Open();
    EXPECT_EQ(Utf8(dialog->Text(IDC_PROGRAM)), Utf8(chosen));
}

TEST_F(SettingsDialog, VeryLongTextsAreKeptWhole) {
    RunningDialog& d = *Open();
    const std::wstring name(20000, L'n');
    const std::wstring ext(3000, L'e');
    d.SetText(IDC_NAME, name);
    d.SetText(IDC_EXTENSION, ext);
    d.Click(IDOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(addIn.CurrentExtension(), ext);
    Open();
    // Comparing lengths keeps a failure message to two numbers instead of 20000 letters.
    EXPECT_EQ(dialog->Text(IDC_NAME).size(), name.size());
    EXPECT_EQ(dialog->Items(IDC_PRESET_LIST)[0].size(), name.size());
}

TEST_F(SettingsDialog, ThousandsOfPresets) {
    RunningDialog& d = *Open();
    for (int i = 0; i < 2000; ++i) d.Click(IDC_CREATE);
    // 18 built-in presets and 2000 created ones. The total is written out here, so a change in the
    // number of built-in presets changes this figure, the name below and the position after the
    // reopening.
    EXPECT_EQ(d.Items(IDC_PRESET_LIST).size(), 2018u);
    EXPECT_EQ(d.Text(IDC_NAME), L"New preset (2018)");
    Reopen();
    EXPECT_EQ(dialog->Items(IDC_PRESET_LIST).size(), 2018u);
    // The last of 2018 items, counted from 0. Deleting it has no successor to move to, so the
    // selection goes to the first.
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), 2017);
    dialog->Click(IDC_DELETE);
    EXPECT_EQ(dialog->Selection(IDC_PRESET_LIST), 0);
}

TEST_F(SettingsDialog, EscapeAndTheCloseBoxCancel) {
    // 0 closes by the system menu's command, as the close box does; 1 posts the IDCANCEL command
    // that the Escape key produces in a dialog. Both have to end as Cancel does.
    for (UINT how : {0u, 1u}) {
        RunningDialog& d = *Open();
        d.SetText(IDC_EXTENSION, L"never");
        if (how == 0) ::PostMessageW(d.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else ::PostMessageW(d.Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(d.Result(), 1);
        // The typed "never" was not committed, so the first built-in preset's extension remains.
        EXPECT_EQ(addIn.CurrentExtension(), L"mp3");
    }
}

// --- values the lists do not offer, and the preset file written at unload ---

const char kOddPresets[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<zup_cmdline_encoder version=\"1\" current=\"7\">\r\n"
    "\t<preset name=\"first\" encoder=\"a.exe\" ext=\"aaa\" param=\"- &quot;%d&quot;\" bps=\"12\" tagtype=\"9\"/>\r\n"
    "\t<preset name=\"second\" encoder=\"b.exe\" ext=\"bbb\" param=\"-\" bps=\"40\" tagtype=\"2\"/>\r\n"
    "</zup_cmdline_encoder>\r\n";

// The dialog opens values that its lists lack and, on commit, stores what the lists show instead.
// Not every such value goes to the first item: a width of 12 shows as " 8 bit", the second, while
// 40 shows as the first.
TEST(SettingsDialogStore, ValuesOutsideTheListsShowAsTheFirstItemAndAreReplacedOnCommit) {
    LoadedAddIn addIn(kOddPresets);
    ASSERT_TRUE(addIn.Loaded());
    RunningDialog d(addIn.Class());
    EXPECT_EQ(d.Selection(IDC_PRESET_LIST), 0) << "current 7 of two presets opens the first";
    EXPECT_EQ(d.SelectedText(IDC_FORMAT_LIST), L" 8 bit") << "bps 12";
    EXPECT_EQ(d.SelectedText(IDC_TAG_LIST), L"ID3v1 & ID3v2");
    // The change commits preset 0 as shown, so its width of 12 becomes 8 although nobody touched
    // the list.
    d.Choose(IDC_PRESET_LIST, 1);
    EXPECT_EQ(d.SelectedText(IDC_FORMAT_LIST), L"32 bit (IEEE Float)") << "bps 40";
    EXPECT_EQ(d.SelectedText(IDC_TAG_LIST), L"None") << "tagtype 2, after a preset with another tag item";
    d.Click(IDOK);
    ASSERT_EQ(d.Result(), 0);
    // The file is written at unload, so reading it any earlier would give the old text.
    addIn.Unload();
    const std::string saved = zup::test::ReadFileBytes(addIn.PresetFile());
    EXPECT_NE(saved.find("current=\"1\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("bps=\"8\""), std::string::npos) << "the first preset, committed by the change\n" << saved;
    EXPECT_NE(saved.find("bps=\"0\""), std::string::npos) << "the second, committed by OK\n" << saved;
    // Comes from the second preset: its tag type 2 showed as "None", which stands for 0. The first
    // preset's 9 is on the list and is kept.
    EXPECT_NE(saved.find("tagtype=\"0\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("bps=\"40\""), std::string::npos) << saved;
}

TEST(SettingsDialogStore, WrittenAtUnloadOnlyAfterACommit) {
    {
        // Starts without a preset file, so the mere existence of one after the unload tells
        // whether the add-in saved.
        LoadedAddIn addIn;
        ASSERT_TRUE(addIn.Loaded());
        RunningDialog d(addIn.Class());
        d.Click(IDC_DELETE);
        d.Cancel();
        addIn.Unload();
        EXPECT_FALSE(zup::test::FileExists(addIn.PresetFile())) << "a deletion alone is not saved";
    }
    {
        LoadedAddIn addIn;
        ASSERT_TRUE(addIn.Loaded());
        RunningDialog d(addIn.Class());
        // The built-in fields are all filled, so that commit succeeds, and it is enough to have
        // the presets saved although the dialog ends with Cancel.
        d.Click(IDC_CREATE);  // commits the shown preset first
        d.Cancel();
        addIn.Unload();
        const std::string saved = zup::test::ReadFileBytes(addIn.PresetFile());
        EXPECT_NE(saved.find("name=\"" + Narrow(CreatedName(kBuiltIn), CP_UTF8) + "\""), std::string::npos) << saved;
        // The created preset was selected at the Cancel, and its position, counted from 0, is the
        // old count.
        EXPECT_NE(saved.find("current=\"" + std::to_string(kBuiltIn) + "\""), std::string::npos) << saved;
    }
}

}  // namespace
