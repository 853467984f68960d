// The preset editor's rules against a real PresetStore, with the dialog's controls held in memory.
#include "presets/PresetStore.h"
#include "ui/SettingsEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The controls as plain values: texts, lists with item data, and where the focus went.
class MemoryView final : public SettingsView {
public:
    struct Item {
        std::string text;
        int data = 0;
    };
    struct ListState {
        std::vector<Item> items;
        int selection = -1;
    };

    std::string Text(Field field) const override {
        const auto it = texts.find(field);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetText(Field field, const std::string& text) override { texts[field] = text; }
    void Focus(Field field) override { focus = static_cast<int>(field); }
    void Focus(List list) override { focus = static_cast<int>(list); }

    void AddItem(List list, const std::string& text) override { lists[list].items.push_back({text, 0}); }
    void InsertItem(List list, int position, const std::string& text) override {
        auto& items = lists[list].items;
        items.insert(items.begin() + position, Item{text, 0});
    }
    void DeleteItem(List list, int position) override {
        ListState& l = lists[list];
        l.items.erase(l.items.begin() + position);
        if (l.selection == position) l.selection = -1;  // as a combo box does
        else if (l.selection > position) --l.selection;
    }
    void SetItemData(List list, int position, int data) override { lists[list].items.at(position).data = data; }
    int ItemData(List list, int position) const override { return lists.at(list).items.at(position).data; }
    int ItemCount(List list) const override {
        const auto it = lists.find(list);
        return it == lists.end() ? 0 : static_cast<int>(it->second.items.size());
    }
    void Select(List list, int position) override {
        ListState& l = lists[list];
        l.selection = position >= 0 && position < static_cast<int>(l.items.size()) ? position : -1;
    }
    int Selection(List list) const override {
        const auto it = lists.find(list);
        return it == lists.end() ? -1 : it->second.selection;
    }

    // What the user does.
    void Type(Field field, const std::string& text) { texts[field] = text; }
    void Pick(List list, int position) { Select(list, position); }
    std::string SelectedText(List list) const {
        const ListState& l = lists.at(list);
        return l.selection < 0 ? "<none>" : l.items.at(l.selection).text;
    }
    std::vector<std::string> Texts(List list) const {
        std::vector<std::string> out;
        for (const Item& item : lists.at(list).items) out.push_back(item.text);
        return out;
    }

    std::map<Field, std::string> texts;
    std::map<List, ListState> lists;
    int focus = 0;
};

EncoderPreset Preset(const std::string& name, int bps = 16, int tagtype = 0) {
    return EncoderPreset{name, name + ".exe", "ext", "- \"%d\"", bps, tagtype};
}

class SettingsEditorTest : public ::testing::Test {
protected:
    void Fill(int count) {
        for (int i = 0; i < count; ++i) store.Append(Preset("P" + std::to_string(i)));
    }
    void Open() { editor.Initialise(); }

    PresetStore store;
    MemoryView view;
    SettingsEditor editor{store, view};
};

constexpr int kName = IDC_NAME, kProgram = IDC_PROGRAM, kParameter = IDC_PARAMETER, kPresets = IDC_PRESET_LIST;

TEST_F(SettingsEditorTest, InitialisationFillsTheListsInOrder) {
    store.AppendBuiltInPresets();
    store.current = 3;
    Open();
    const std::vector<std::string> names = view.Texts(List::Presets);
    ASSERT_EQ(names.size(), 18u);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(names[i], store.At(i).name) << "list position " << i;
    EXPECT_EQ(view.Selection(List::Presets), 3);
    EXPECT_EQ(view.Texts(List::Formats),
              (std::vector<std::string>{"32 bit (IEEE Float)", " 8 bit", "16 bit", "24 bit", "32 bit"}));
    EXPECT_EQ(view.Texts(List::Tags), (std::vector<std::string>{"None", "ID3v1", "ID3v2", "APEv2", "ID3v1 & APEv2",
                                                               "ID3v1 & ID3v2", "Native"}));
    const int data[] = {0, 1, 8, 4, 5, 9, 16};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(view.ItemData(List::Tags, i), data[i]) << "tag item " << i;
    EXPECT_EQ(view.Text(Field::Name), "LAME --insane");
    EXPECT_EQ(view.Text(Field::Program), "lame.exe");
    EXPECT_EQ(view.Text(Field::Extension), "mp3");
    EXPECT_EQ(view.Text(Field::Parameter), "--alt-preset insane - \"%d\"");
    EXPECT_EQ(view.SelectedText(List::Formats), "16 bit");
    EXPECT_EQ(view.SelectedText(List::Tags), "ID3v1 & APEv2");
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, CurrentOutOfRangeOpensOnTheFirstPreset) {
    for (int current : {-1, 18, 1000}) {
        PresetStore s;
        s.AppendBuiltInPresets();
        s.current = current;
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        EXPECT_EQ(s.current, 0) << "current was " << current;
        EXPECT_EQ(v.Selection(List::Presets), 0) << "current was " << current;
        EXPECT_EQ(v.Text(Field::Name), "LAME cbr 128") << "current was " << current;
    }
}

TEST_F(SettingsEditorTest, FormatShownForEveryBps) {
    struct Case {
        int bps;
        const char* shown;
        int committed;
    } cases[] = {{0, "32 bit (IEEE Float)", 0}, {8, " 8 bit", 8},   {16, "16 bit", 16},
                 {24, "24 bit", 24},            {32, "32 bit", 32}, {12, " 8 bit", 8},
                 {7, "32 bit (IEEE Float)", 0}, {40, "32 bit (IEEE Float)", 0},
                 {-8, "32 bit (IEEE Float)", 0}, {-1, "32 bit (IEEE Float)", 0},
                 {2147483647, "32 bit (IEEE Float)", 0}};
    for (const Case& c : cases) {
        PresetStore s;
        s.Append(Preset("A", c.bps));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        EXPECT_EQ(v.SelectedText(List::Formats), c.shown) << "bps " << c.bps;
        ASSERT_TRUE(e.CommitFields()) << "bps " << c.bps;
        EXPECT_EQ(s.At(0).bps, c.committed) << "bps " << c.bps;
    }
}

TEST_F(SettingsEditorTest, TagShownForEveryTagType) {
    struct Case {
        int tagtype;
        const char* shown;
        int committed;
    } cases[] = {{0, "None", 0},          {1, "ID3v1", 1},          {8, "ID3v2", 8},   {4, "APEv2", 4},
                 {5, "ID3v1 & APEv2", 5}, {9, "ID3v1 & ID3v2", 9}, {16, "Native", 16}, {2, "None", 0},
                 {13, "None", 0},         {17, "None", 0},          {-1, "None", 0}};
    for (const Case& c : cases) {
        // The preset before it shows another tag item, so a stale selection would show.
        PresetStore s;
        s.Append(Preset("before", 16, 9));
        s.Append(Preset("this", 16, c.tagtype));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        v.Pick(List::Presets, 1);
        e.OnPresetChanged();
        EXPECT_EQ(v.SelectedText(List::Tags), c.shown) << "tagtype " << c.tagtype;
        ASSERT_TRUE(e.CommitFields()) << "tagtype " << c.tagtype;
        EXPECT_EQ(s.At(1).tagtype, c.committed) << "tagtype " << c.tagtype;
    }
}

TEST_F(SettingsEditorTest, CommitStoresEveryFieldAndSetsModified) {
    Fill(2);
    Open();
    view.Type(Field::Name, "  ");  // blanks are not empty
    view.Type(Field::Program, "C:\\enc\\x.exe");
    view.Type(Field::Extension, "");
    view.Type(Field::Parameter, "-o \"%d\" \"%s\"");
    view.Pick(List::Formats, 3);
    view.Pick(List::Tags, 4);
    ASSERT_TRUE(editor.CommitFields());
    const EncoderPreset expected{"  ", "C:\\enc\\x.exe", "", "-o \"%d\" \"%s\"", 24, 5};
    EXPECT_EQ(store.At(0), expected);
    EXPECT_EQ(store.At(1), Preset("P1"));
    EXPECT_TRUE(store.modified);
}

TEST_F(SettingsEditorTest, CommitWithoutAnyEditStillSetsModified) {
    Fill(1);
    Open();
    ASSERT_TRUE(editor.CommitFields());
    EXPECT_EQ(store.At(0), Preset("P0"));
    EXPECT_TRUE(store.modified);
}

// Each required field, emptied with the others edited: what is stored before the stop stays.
TEST_F(SettingsEditorTest, EmptyRequiredFieldStopsTheCommitWhereItIs) {
    struct Case {
        Field empty;
        int focus;
        bool nameStored, programStored, restStored;
    } cases[] = {{Field::Name, kName, false, false, false},
                 {Field::Program, kProgram, true, false, false},
                 {Field::Parameter, kParameter, true, true, false}};
    for (const Case& c : cases) {
        PresetStore s;
        s.Append(Preset("A", 16, 5));
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        v.Type(Field::Name, "new name");
        v.Type(Field::Program, "new.exe");
        v.Type(Field::Extension, "new");
        v.Type(Field::Parameter, "new param");
        v.Pick(List::Formats, 4);
        v.Pick(List::Tags, 2);
        v.Type(c.empty, "");
        const std::string label = "empty field " + std::to_string(static_cast<int>(c.empty));
        EXPECT_FALSE(e.CommitFields()) << label;
        EXPECT_EQ(v.focus, c.focus) << label;
        const EncoderPreset& p = s.At(0);
        EXPECT_EQ(p.name, c.nameStored ? "new name" : "A") << label;
        EXPECT_EQ(p.encoder, c.programStored ? "new.exe" : "A.exe") << label;
        EXPECT_EQ(p.param, "- \"%d\"") << label;
        EXPECT_EQ(p.ext, "ext") << label;
        EXPECT_EQ(p.bps, 16) << label;
        EXPECT_EQ(p.tagtype, 5) << label;
        EXPECT_FALSE(s.modified) << label;
    }
}

TEST_F(SettingsEditorTest, CommitWithCurrentOutOfRangeFailsWithoutMovingTheFocus) {
    Fill(2);
    Open();
    for (int current : {-1, 2, 99}) {
        store.current = current;
        view.focus = 0;
        EXPECT_FALSE(editor.CommitFields()) << "current " << current;
        EXPECT_EQ(view.focus, 0) << "current " << current;
    }
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, PresetChangeCommitsThePreviousAndShowsTheNew) {
    Fill(3);
    Open();
    view.Type(Field::Name, "renamed");
    view.Pick(List::Presets, 2);
    editor.OnPresetChanged();
    EXPECT_EQ(store.current, 2);
    EXPECT_EQ(store.At(0).name, "renamed");
    EXPECT_TRUE(store.modified);
    EXPECT_EQ(view.Text(Field::Name), "P2");
    // The list keeps the old text until the dialog is opened again.
    EXPECT_EQ(view.Texts(List::Presets)[0], "P0");
}

TEST_F(SettingsEditorTest, PresetChangeWithAnEmptyParameterSnapsBack) {
    Fill(3);
    store.current = 1;
    Open();
    view.Type(Field::Parameter, "");
    view.Pick(List::Presets, 2);
    editor.OnPresetChanged();
    EXPECT_EQ(view.Selection(List::Presets), 1);
    EXPECT_EQ(store.current, 1);
    EXPECT_EQ(view.focus, kParameter);
    EXPECT_EQ(view.Text(Field::Name), "P1");  // still the fields of preset 1
    EXPECT_EQ(view.Text(Field::Parameter), "");
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, CreateAppendsANamedPresetAndKeepsTheFieldsShown) {
    store.AppendBuiltInPresets();
    store.current = 13;  // "APE (Fast)": APEv2, file mode
    Open();
    editor.OnCreate();
    ASSERT_EQ(store.Count(), 19);
    EXPECT_EQ(store.At(18).name, "New preset (19)");
    EXPECT_EQ(store.current, 18);
    EXPECT_EQ(view.Selection(List::Presets), 18);
    EXPECT_EQ(view.Texts(List::Presets).back(), "New preset (19)");
    EXPECT_EQ(view.Text(Field::Name), "New preset (19)");
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(view.Text(Field::Program), "mac.exe");
    EXPECT_EQ(view.Text(Field::Parameter), "\"%s\" \"%d\" -c1000");
    EXPECT_EQ(view.SelectedText(List::Tags), "APEv2");
    // Until committed it holds the default values.
    const EncoderPreset defaults{"New preset (19)", "", "", "", 16, 0};
    EXPECT_EQ(store.At(18), defaults);
    EXPECT_TRUE(store.modified);  // the commit of step 1 succeeded

    ASSERT_TRUE(editor.OnOk());
    const EncoderPreset committed{"New preset (19)", "mac.exe", "ape", "\"%s\" \"%d\" -c1000", 16, 4};
    EXPECT_EQ(store.At(18), committed);
}

TEST_F(SettingsEditorTest, CreateGoesOnWhenTheCommitFails) {
    Fill(2);
    Open();
    view.Type(Field::Name, "kept");
    view.Type(Field::Program, "");
    editor.OnCreate();
    ASSERT_EQ(store.Count(), 3);
    EXPECT_EQ(store.At(0).name, "kept");    // stored before the stop
    EXPECT_EQ(store.At(0).encoder, "P0.exe");
    EXPECT_FALSE(store.modified);
    EXPECT_EQ(store.At(2).name, "New preset (3)");
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(view.Text(Field::Program), "");
}

TEST_F(SettingsEditorTest, CreateNamesAreNotMadeUnique) {
    Fill(1);
    Open();
    editor.OnCreate();  // two presets: "New preset (2)"
    view.Pick(List::Presets, 0);
    editor.OnPresetChanged();
    editor.OnDelete();  // P0 goes; the created one is left
    ASSERT_EQ(store.Count(), 1);
    editor.OnCreate();  // two presets again: the same name once more
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(0).name, "New preset (2)");
    EXPECT_EQ(store.At(1).name, "New preset (2)");
}

TEST_F(SettingsEditorTest, DeleteMovesToTheSuccessorOrTheFirst) {
    struct Case {
        int deleted;
        int current;
        const char* shown;
    } cases[] = {{0, 0, "P1"}, {2, 2, "P3"}, {4, 0, "P0"}};
    for (const Case& c : cases) {
        PresetStore s;
        for (int i = 0; i < 5; ++i) s.Append(Preset("P" + std::to_string(i)));
        s.current = c.deleted;
        MemoryView v;
        SettingsEditor e(s, v);
        e.Initialise();
        v.Type(Field::Name, "dropped edit");
        e.OnDelete();
        const std::string label = "deleting " + std::to_string(c.deleted);
        ASSERT_EQ(s.Count(), 4) << label;
        EXPECT_EQ(s.current, c.current) << label;
        EXPECT_EQ(v.Selection(List::Presets), c.current) << label;
        EXPECT_EQ(v.Text(Field::Name), c.shown) << label;
        EXPECT_EQ(v.focus, kPresets) << label;
        EXPECT_EQ(v.ItemCount(List::Presets), 4) << label;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.Texts(List::Presets)[i], s.At(i).name) << label;
            EXPECT_NE(s.At(i).name, "dropped edit") << label;
        }
        EXPECT_FALSE(s.modified) << label;
    }
}

TEST_F(SettingsEditorTest, DeleteOfTheOnlyPresetIsIgnored) {
    Fill(1);
    Open();
    editor.OnDelete();
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(view.ItemCount(List::Presets), 1);
    EXPECT_EQ(view.focus, 0);
}

TEST_F(SettingsEditorTest, OkCommitsTheSelectedPreset) {
    Fill(3);
    Open();
    view.Pick(List::Presets, 0);
    view.Type(Field::Extension, "wav");
    EXPECT_TRUE(editor.OnOk());
    EXPECT_EQ(store.At(0).ext, "wav");
    EXPECT_TRUE(store.modified);
}

TEST_F(SettingsEditorTest, OkWithAnEmptyNameStaysOpenAndChangesNothing) {
    Fill(2);
    Open();
    const EncoderPreset before = store.At(0);
    view.Type(Field::Name, "");
    view.Type(Field::Extension, "zzz");
    EXPECT_FALSE(editor.OnOk());
    EXPECT_EQ(view.focus, kName);
    EXPECT_EQ(store.At(0), before);
    EXPECT_FALSE(store.modified);
}

TEST_F(SettingsEditorTest, OkWithoutASelectionDoesNothing) {
    Fill(2);
    Open();
    view.Select(List::Presets, -1);
    view.Type(Field::Name, "");
    EXPECT_FALSE(editor.OnOk());
    EXPECT_EQ(view.focus, 0);
    EXPECT_EQ(store.current, 0);
}

TEST_F(SettingsEditorTest, VeryLongTextsAreStoredWhole) {
    Fill(1);
    Open();
    const std::string longText(100000, 'x');
    view.Type(Field::Parameter, longText);
    ASSERT_TRUE(editor.CommitFields());
    EXPECT_EQ(store.At(0).param.size(), longText.size());
}

TEST_F(SettingsEditorTest, ThousandsOfPresetsKeepListAndStoreInStep) {
    Fill(5000);
    store.current = 4999;
    Open();
    EXPECT_EQ(view.ItemCount(List::Presets), 5000);
    EXPECT_EQ(view.Text(Field::Name), "P4999");
    editor.OnDelete();  // the last: back to the first
    EXPECT_EQ(store.Count(), 4999);
    EXPECT_EQ(store.current, 0);
    editor.OnCreate();
    EXPECT_EQ(store.At(4999).name, "New preset (5000)");
}

}  // namespace
