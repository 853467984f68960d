// The preset editor's rules against a real PresetStore, with the dialog's controls held in memory.
#include "presets/PresetStore.h"
#include "ui/SettingsEditor.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace zup;

namespace {

// The controls as plain values: texts, lists with item data, and where the focus went.
class MemoryView final : public SettingsView {
public:
    struct Item {
        std::wstring text;
        int data = 0;
    };
    // A selection of -1 stands for no item selected; any other value is an index into items, and
    // the methods below keep it within range.
    struct ListState {
        std::vector<Item> items;
        int selection = -1;
    };

    // The lookup goes through find because operator[] would insert and cannot be used in a const
    // method. A field nobody has written yet reads as empty text.
    std::wstring Text(SettingsField field) const override {
        const auto it = texts.find(field);
        return it == texts.end() ? std::wstring() : it->second;
    }
    void SetText(SettingsField field, const std::wstring& text) override { texts[field] = text; }
    // Both overloads record the enumerator as a plain int, so one member can tell which control
    // was focused last, whichever kind it is. The tests compare it with the IDC_ constants and so
    // rely on the enumerators having those values.
    void Focus(SettingsField field) override { focus = static_cast<int>(field); }
    void Focus(SettingsList list) override { focus = static_cast<int>(list); }

    void AddItem(SettingsList list, const std::wstring& text) override { lists[list].items.push_back({text, 0}); }
    // The position may run from 0 up to the item count, where the count itself means insertion at
    // the end.
    void InsertItem(SettingsList list, int position, const std::wstring& text) override {
        auto& items = lists[list].items;
        items.insert(items.begin() + position, Item{text, 0});
    }
    // Deleting shifts the later items down by one, and the selection follows its item: with item 3
    // selected, deleting item 1 leaves 2 selected. Deleting item 3 itself leaves no selection, so
    // the editor has to select something again before a test can read a selected preset.
    void DeleteItem(SettingsList list, int position) override {
        ListState& l = lists[list];
        l.items.erase(l.items.begin() + position);
        if (l.selection == position) l.selection = -1;  // as a combo box does
        else if (l.selection > position) --l.selection;
    }
    // The at call throws on a position without an item, so a wrong index from the editor fails the
    // test instead of touching memory outside the vector.
    void SetItemData(SettingsList list, int position, int data) override { lists[list].items.at(position).data = data; }
    int ItemData(SettingsList list, int position) const override { return lists.at(list).items.at(position).data; }
    int ItemCount(SettingsList list) const override {
        const auto it = lists.find(list);
        return it == lists.end() ? 0 : static_cast<int>(it->second.items.size());
    }
    // A position outside the list clears the selection instead of failing, so passing -1 is the
    // way to deselect.
    void Select(SettingsList list, int position) override {
        ListState& l = lists[list];
        l.selection = position >= 0 && position < static_cast<int>(l.items.size()) ? position : -1;
    }
    int Selection(SettingsList list) const override {
        const auto it = lists.find(list);
        return it == lists.end() ? -1 : it->second.selection;
    }

    // What the user does.
    void Type(SettingsField field, const std::wstring& text) { texts[field] = text; }
    // Only the control changes here; the editor isn't told. A test that means a real preset change
    // has to call OnPresetChanged afterwards, which leaves a moment where the list selection and
    // store.current differ.
    void Pick(SettingsList list, int position) { Select(list, position); }
    std::wstring SelectedText(SettingsList list) const {
        const ListState& l = lists.at(list);
        return l.selection < 0 ? L"<none>" : l.items.at(l.selection).text;
    }
    std::vector<std::wstring> Texts(SettingsList list) const {
        std::vector<std::wstring> out;
        for (const Item& item : lists.at(list).items) out.push_back(item.text);
        return out;
    }

    std::map<SettingsField, std::wstring> texts;
    std::map<SettingsList, ListState> lists;
    // Stays 0 until the editor moves the focus; tests use that value to prove that no control was
    // focused.
    int focus = 0;
};

// Name, program and parameter are filled for a non-empty name, so such a preset passes a commit
// unchanged. Preset(L"A") has the program "A.exe", for example.
EncoderPreset Preset(const std::wstring& name, int bps = 16, int tagtype = 0) {
    return EncoderPreset{name, name + L".exe", L"ext", L"- \"%d\"", bps, tagtype};
}

// Presets of the test's own, of different programs, extensions and tag types.
const EncoderPreset kSamples[] = {
    {L"LAME cbr 128", L"lame.exe", L"mp3", L"--alt-preset cbr 128 - \"%d\"", 16, 5},
    {L"MPC --radio", L"mppenc.exe", L"mpc", L"--xlevel --quality 4 - \"%d\"", 16, 4},
    {L"Vorbis -q4", L"oggenc.exe", L"ogg", L"-q4 --ignorelength - -o \"%d\"", 16, 16},
    {L"LAME --insane", L"lame.exe", L"mp3", L"--alt-preset insane - \"%d\"", 16, 5},
    {L"APE (Fast)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c1000", 16, 4},
};
constexpr int kSampleCount = static_cast<int>(std::size(kSamples));

void FillSamples(PresetStore& store) {
    for (const EncoderPreset& p : kSamples) store.Append(p);
}

class SettingsEditorTest : public ::testing::Test {
protected:
    // Names carry the original position, P0, P1 and so on, so after a deletion or a switch the
    // name alone tells which preset is meant.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) store.Append(Preset(L"P" + std::to_wstring(i)));
    }
    // Kept apart from Fill so that a test can set store.current in between; Initialise reads it to
    // decide which preset to show.
    void Open() { editor.Initialise(); }

    PresetStore store;
    MemoryView view;
    // Declared last because members are constructed in order of declaration: the store and the
    // view must exist before the editor receives them, and they outlive it on destruction.
    SettingsEditor editor{store, view};
};

constexpr int kName = IDC_NAME, kProgram = IDC_PROGRAM, kParameter = IDC_PARAMETER, kPresets = IDC_PRESET_LIST;

TEST_F(SettingsEditorTest, InitialisationFillsTheListsInOrder) {
    FillSamples(store);
    store.current = 3;
    Open();
    const std::vector<std::wstring> names = view.Texts(SettingsList::Presets);
    ASSERT_EQ(names.size(), std::size(kSamples));
    for (int i = 0; i < kSampleCount; ++i) EXPECT_EQ(names[i], kSamples[i].name) << "list position " << i;
    EXPECT_EQ(view.Selection(SettingsList::Presets), 3);
    // The order matters beyond looks: the item index times 8 is the bps value stored by a commit,
    // so index 0 gives 0 for float and index 3 gives 24.
    EXPECT_EQ(view.Texts(SettingsList::Formats),
              (std::vector<std::wstring>{L"32 bit (IEEE Float)", L" 8 bit", L"16 bit", L"24 bit", L"32 bit"}));
    EXPECT_EQ(view.Texts(SettingsList::Tags), (std::vector<std::wstring>{L"None", L"ID3v1", L"ID3v2", L"APEv2", L"ID3v1 & APEv2",
                                                               L"ID3v1 & ID3v2", L"Native"}));
    // The combined items carry sums of the single ones: 5 is 1 + 4 for ID3v1 & APEv2, and 9 is 1 +
    // 8 for ID3v1 & ID3v2.
    const int data[] = {0, 1, 8, 4, 5, 9, 16};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(view.ItemData(SettingsList::Tags, i), data[i]) << "tag item " << i;
    EXPECT_EQ(view.Text(SettingsField::Name), L"LAME --insane");
    EXPECT_EQ(view.Text(SettingsField::Program), L"lame.exe");
    EXPECT_EQ(view.Text(SettingsField::Extension), L"mp3");
    EXPECT_EQ(view.Text(SettingsField::Parameter), L"--alt-preset insane - \"%d\"");
    EXPECT_EQ(view.SelectedText(SettingsList::Formats), L"16 bit");
    EXPECT_EQ(view.SelectedText(SettingsList::Tags), L"ID3v1 & APEv2");
    // Filling the controls is not an edit, so opening alone must leave the store unmodified.
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, CurrentOutOfRangeOpensOnTheFirstPreset) {
    // The values cover one below the first index, the first index past the end (5 for five
    // samples) and one far outside.
    for (int current : {-1, kSampleCount, 1000}) {
        PresetStore s;
        FillSamples(s);
        s.current = current;
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        EXPECT_EQ(s.current, 0) << "current was " << current;
        EXPECT_EQ(v.Selection(SettingsList::Presets), 0) << "current was " << current;
        EXPECT_EQ(v.Text(SettingsField::Name), L"LAME cbr 128") << "current was " << current;
    }
}

TEST_F(SettingsEditorTest, FormatShownForEveryBps) {
    struct Case {
        int bps;
        const wchar_t* shown;
        // The value written back is that of the item shown, not the one loaded. The expected items
        // follow whole division by 8: 12 gives index 1, shown as 8 bit and stored as 8; 7 gives
        // index 0, float; 40 gives index 5, which is past the list and falls back to float.
        int committed;
    } cases[] = {{0, L"32 bit (IEEE Float)", 0}, {8, L" 8 bit", 8},   {16, L"16 bit", 16},
                 {24, L"24 bit", 24},            {32, L"32 bit", 32}, {12, L" 8 bit", 8},
                 {7, L"32 bit (IEEE Float)", 0}, {40, L"32 bit (IEEE Float)", 0},
                 {-8, L"32 bit (IEEE Float)", 0}, {-1, L"32 bit (IEEE Float)", 0},
                 {2147483647, L"32 bit (IEEE Float)", 0}};
    for (const Case& c : cases) {
        PresetStore s;
        s.Append(Preset(L"A", c.bps));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        EXPECT_EQ(v.SelectedText(SettingsList::Formats), c.shown) << "bps " << c.bps;
        ASSERT_TRUE(e.CommitFields()) << "bps " << c.bps;
        EXPECT_EQ(s.At(0).bps, c.committed) << "bps " << c.bps;
    }
}

TEST_F(SettingsEditorTest, TagShownForEveryTagType) {
    struct Case {
        int tagtype;
        const wchar_t* shown;
        // A tag type must match an item's data exactly. 13 is 8 + 4 + 1, a combination without an
        // item, so it shows None and a commit replaces it with 0.
        int committed;
    } cases[] = {{0, L"None", 0},          {1, L"ID3v1", 1},          {8, L"ID3v2", 8},    {4, L"APEv2", 4},
                 {5, L"ID3v1 & APEv2", 5}, {9, L"ID3v1 & ID3v2", 9}, {16, L"Native", 16}, {2, L"None", 0},
                 {13, L"None", 0},         {17, L"None", 0},          {-1, L"None", 0}};
    for (const Case& c : cases) {
        // The preset before it shows another tag item, so a stale selection would show.
        PresetStore s;
        s.Append(Preset(L"before", 16, 9));
        s.Append(Preset(L"this", 16, c.tagtype));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        v.Pick(SettingsList::Presets, 1);
        // This commits the first preset before showing the second, which works because Preset
        // fills the required fields. The ID3v1 & ID3v2 item is selected until then.
        e.OnPresetChanged();
        EXPECT_EQ(v.SelectedText(SettingsList::Tags), c.shown) << "tagtype " << c.tagtype;
        ASSERT_TRUE(e.CommitFields()) << "tagtype " << c.tagtype;
        EXPECT_EQ(s.At(1).tagtype, c.committed) << "tagtype " << c.tagtype;
    }
}

TEST_F(SettingsEditorTest, CommitStoresEveryFieldAndSetsModified) {
    Fill(2);
    Open();
    view.Type(SettingsField::Name, L"  ");  // blanks are not empty
    view.Type(SettingsField::Program, L"C:\\enc\\x.exe");
    // The extension may be empty, unlike name, program and parameter, so this must not stop the
    // commit.
    view.Type(SettingsField::Extension, L"");
    view.Type(SettingsField::Parameter, L"-o \"%d\" \"%s\"");
    view.Pick(SettingsList::Formats, 3);
    view.Pick(SettingsList::Tags, 4);
    ASSERT_TRUE(editor.CommitFields());
    const EncoderPreset expected{L"  ", L"C:\\enc\\x.exe", L"", L"-o \"%d\" \"%s\"", 24, 5};
    EXPECT_EQ(store.At(0), expected);
    // The neighbour is checked too, since a commit may write only to the preset at store.current.
    EXPECT_EQ(store.At(1), Preset(L"P1"));
    EXPECT_TRUE(store.modified);
}

TEST_F(SettingsEditorTest, CommitWithoutAnyEditStillSetsModified) {
    Fill(1);
    Open();
    ASSERT_TRUE(editor.CommitFields());
    EXPECT_EQ(store.At(0), Preset(L"P0"));
    EXPECT_TRUE(store.modified);
}

// Each required field, emptied with the others edited: what is stored before the stop stays.
TEST_F(SettingsEditorTest, EmptyRequiredFieldStopsTheCommitWhereItIs) {
    struct Case {
        SettingsField empty;
        int focus;
        // The flags reflect the order of the commit: name, program, parameter, then the rest. With
        // the parameter empty, name and program are already stored, while extension, format and
        // tag keep their old values.
        bool nameStored, programStored, restStored;
    } cases[] = {{SettingsField::Name, kName, false, false, false},
                 {SettingsField::Program, kProgram, true, false, false},
                 {SettingsField::Parameter, kParameter, true, true, false}};
    for (const Case& c : cases) {
        PresetStore s;
        s.Append(Preset(L"A", 16, 5));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        v.Type(SettingsField::Name, L"new name");
        v.Type(SettingsField::Program, L"new.exe");
        v.Type(SettingsField::Extension, L"new");
        v.Type(SettingsField::Parameter, L"new param");
        v.Pick(SettingsList::Formats, 4);
        v.Pick(SettingsList::Tags, 2);
        // Comes last so that it overrides the new text just typed, leaving exactly one field empty
        // in each case.
        v.Type(c.empty, L"");
        const std::wstring label = L"empty field " + std::to_wstring(static_cast<int>(c.empty));
        EXPECT_FALSE(e.CommitFields()) << label;
        EXPECT_EQ(v.focus, c.focus) << label;
        const EncoderPreset& p = s.At(0);
        EXPECT_EQ(p.name, c.nameStored ? L"new name" : L"A") << label;
        EXPECT_EQ(p.encoder, c.programStored ? L"new.exe" : L"A.exe") << label;
        EXPECT_EQ(p.param, L"- \"%d\"") << label;
        EXPECT_EQ(p.ext, L"ext") << label;
        EXPECT_EQ(p.bps, 16) << label;
        EXPECT_EQ(p.tagtype, 5) << label;
        // The flag is set only by a commit that runs to its end, even if a name or program has
        // already been stored.
        EXPECT_FALSE(s.modified) << label;
    }
}

TEST_F(SettingsEditorTest, CommitWithCurrentOutOfRangeFailsWithoutMovingTheFocus) {
    Fill(2);
    Open();
    for (int current : {-1, 2, 99}) {
        store.current = current;
        // Reset on each round so that a focus move by this very call would be noticed. Index 2 is
        // the first one past the two presets.
        view.focus = 0;
        EXPECT_FALSE(editor.CommitFields()) << "current " << current;
        EXPECT_EQ(view.focus, 0) << "current " << current;
    }
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, PresetChangeCommitsThePreviousAndShowsTheNew) {
    Fill(3);
    Open();
    view.Type(SettingsField::Name, L"renamed");
    view.Pick(SettingsList::Presets, 2);
    // At this call the list already points to 2 while store.current is still 0. The typed name
    // must go to preset 0, so the commit has to come before current moves.
    editor.OnPresetChanged();
    EXPECT_EQ(store.current, 2);
    EXPECT_EQ(store.At(0).name, L"renamed");
    EXPECT_TRUE(store.modified);
    EXPECT_EQ(view.Text(SettingsField::Name), L"P2");
    // The list keeps the old text until the dialog is opened again.
    EXPECT_EQ(view.Texts(SettingsList::Presets)[0], L"P0");
}

TEST_F(SettingsEditorTest, PresetChangeWithAnEmptyParameterSnapsBack) {
    Fill(3);
    store.current = 1;
    Open();
    view.Type(SettingsField::Parameter, L"");
    view.Pick(SettingsList::Presets, 2);
    // The commit stops at the empty parameter, so the editor puts the list selection back to 1 and
    // leaves the fields alone; the user can correct the text without losing other edits.
    editor.OnPresetChanged();
    EXPECT_EQ(view.Selection(SettingsList::Presets), 1);
    EXPECT_EQ(store.current, 1);
    EXPECT_EQ(view.focus, kParameter);
    EXPECT_EQ(view.Text(SettingsField::Name), L"P1");  // still the fields of preset 1
    EXPECT_EQ(view.Text(SettingsField::Parameter), L"");
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, CreateAppendsANamedPresetAndKeepsTheFieldsShown) {
    FillSamples(store);
    store.current = 4;  // L"APE (Fast)": APEv2, file mode
    Open();
    // The fields of preset 4 are committed first, then a preset is appended and made current. The
    // number in its name is the count after appending, 5 + 1 = 6. Only the name field is
    // rewritten; the rest stays on screen as a starting point.
    editor.OnCreate();
    ASSERT_EQ(store.Count(), 6);
    EXPECT_EQ(store.At(5).name, L"New preset (6)");
    EXPECT_EQ(store.current, 5);
    EXPECT_EQ(view.Selection(SettingsList::Presets), 5);
    EXPECT_EQ(view.Texts(SettingsList::Presets).back(), L"New preset (6)");
    EXPECT_EQ(view.Text(SettingsField::Name), L"New preset (6)");
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(view.Text(SettingsField::Program), L"mac.exe");
    EXPECT_EQ(view.Text(SettingsField::Parameter), L"\"%s\" \"%d\" -c1000");
    EXPECT_EQ(view.SelectedText(SettingsList::Tags), L"APEv2");
    // Until committed it holds the default values.
    const EncoderPreset defaults{L"New preset (6)", L"", L"", L"", 16, 0};
    EXPECT_EQ(store.At(5), defaults);
    EXPECT_TRUE(store.modified);  // the commit of step 1 succeeded

    // This commit copies the fields left over from "APE (Fast)" into preset 5, replacing its
    // defaults.
    ASSERT_TRUE(editor.OnOk());
    const EncoderPreset committed{L"New preset (6)", L"mac.exe", L"ape", L"\"%s\" \"%d\" -c1000", 16, 4};
    EXPECT_EQ(store.At(5), committed);
}

TEST_F(SettingsEditorTest, CreateGoesOnWhenTheCommitFails) {
    Fill(2);
    Open();
    view.Type(SettingsField::Name, L"kept");
    view.Type(SettingsField::Program, L"");
    editor.OnCreate();
    ASSERT_EQ(store.Count(), 3);
    EXPECT_EQ(store.At(0).name, L"kept");    // stored before the stop
    EXPECT_EQ(store.At(0).encoder, L"P0.exe");
    // Appending does not set the flag by itself; with the commit stopped, it stays false although
    // the store has grown.
    EXPECT_FALSE(store.modified);
    EXPECT_EQ(store.At(2).name, L"New preset (3)");
    // The failed commit would leave the focus on the program field; creation moves it on to the
    // name afterwards.
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(view.Text(SettingsField::Program), L"");
}

TEST_F(SettingsEditorTest, CreateNamesAreNotMadeUnique) {
    Fill(1);
    Open();
    editor.OnCreate();  // two presets: L"New preset (2)"
    view.Pick(SettingsList::Presets, 0);
    // Makes P0 current so that the deletion hits it. The switch succeeds because the created
    // preset took over P0's program and parameter from the fields.
    editor.OnPresetChanged();
    editor.OnDelete();  // P0 goes; the created one is left
    ASSERT_EQ(store.Count(), 1);
    editor.OnCreate();  // two presets again: the same name once more
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(0).name, L"New preset (2)");
    EXPECT_EQ(store.At(1).name, L"New preset (2)");
}

TEST_F(SettingsEditorTest, DeleteMovesToTheSuccessorOrTheFirst) {
    struct Case {
        int deleted;
        int current;
        const wchar_t* shown;
    } cases[] = {{0, 0, L"P1"}, {2, 2, L"P3"}, {4, 0, L"P0"}};
    for (const Case& c : cases) {
        PresetStore s;
        for (int i = 0; i < 5; ++i) s.Append(Preset(L"P" + std::to_wstring(i)));
        s.current = c.deleted;
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        // Deletion must not commit the fields: the text belongs to the preset being removed and
        // would otherwise end up in the store or mark it modified.
        v.Type(SettingsField::Name, L"dropped edit");
        e.OnDelete();
        const std::wstring label = L"deleting " + std::to_wstring(c.deleted);
        ASSERT_EQ(s.Count(), 4) << label;
        EXPECT_EQ(s.current, c.current) << label;
        EXPECT_EQ(v.Selection(SettingsList::Presets), c.current) << label;
        EXPECT_EQ(v.Text(SettingsField::Name), c.shown) << label;
        EXPECT_EQ(v.focus, kPresets) << label;
        EXPECT_EQ(v.ItemCount(SettingsList::Presets), 4) << label;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.Texts(SettingsList::Presets)[i], s.At(i).name) << label;
            EXPECT_NE(s.At(i).name, L"dropped edit") << label;
        }
        EXPECT_FALSE(s.modified) << label;
    }
}

TEST_F(SettingsEditorTest, DeleteOfTheOnlyPresetIsIgnored) {
    Fill(1);
    Open();
    editor.OnDelete();
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(view.ItemCount(SettingsList::Presets), 1);
    // A deletion that takes place focuses the preset list, so an untouched focus shows that the
    // call returned early.
    EXPECT_EQ(view.focus, 0);
}

TEST_F(SettingsEditorTest, OkCommitsTheSelectedPreset) {
    Fill(3);
    Open();
    view.Pick(SettingsList::Presets, 0);
    view.Type(SettingsField::Extension, L"wav");
    EXPECT_TRUE(editor.OnOk());
    EXPECT_EQ(store.At(0).ext, L"wav");
    EXPECT_TRUE(store.modified);
}

TEST_F(SettingsEditorTest, OkWithAnEmptyNameStaysOpenAndChangesNothing) {
    Fill(2);
    Open();
    // A copy, not a reference, so that it keeps the state from before the attempt.
    const EncoderPreset before = store.At(0);
    view.Type(SettingsField::Name, L"");
    // The name is checked first, so this valid edit must not reach the store either.
    view.Type(SettingsField::Extension, L"zzz");
    EXPECT_FALSE(editor.OnOk());
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(store.At(0), before);
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, OkWithoutASelectionDoesNothing) {
    Fill(2);
    Open();
    view.Select(SettingsList::Presets, -1);
    // An empty name would pull the focus to the name field if a commit ran; the focus staying at 0
    // proves that OnOk gives up before that.
    view.Type(SettingsField::Name, L"");
    EXPECT_FALSE(editor.OnOk());
    EXPECT_EQ(view.focus, 0);
    EXPECT_EQ(store.current, 0);
}

TEST_F(SettingsEditorTest, VeryLongTextsAreStoredWhole) {
    Fill(1);
    Open();
    // Parentheses are needed here: braces would pick the initializer-list constructor instead of a
    // count and a fill character.
    const std::wstring longText(100000, 'x');
    view.Type(SettingsField::Parameter, longText);
    ASSERT_TRUE(editor.CommitFields());
    EXPECT_EQ(store.At(0).param.size(), longText.size());
}

TEST_F(SettingsEditorTest, ThousandsOfPresetsKeepListAndStoreInStep) {
    Fill(5000);
    store.current = 4999;
    Open();
    EXPECT_EQ(view.ItemCount(SettingsList::Presets), 5000);
    EXPECT_EQ(view.Text(SettingsField::Name), L"P4999");
    editor.OnDelete();  // the last: back to the first
    EXPECT_EQ(store.Count(), 4999);
    EXPECT_EQ(store.current, 0);
    editor.OnCreate();
    // After the deletion 4999 presets remain, so the new one gets index 4999 and the number 5000.
    EXPECT_EQ(store.At(4999).name, L"New preset (5000)");
}

}  // namespace
