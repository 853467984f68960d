#include "ui/SettingsEditor.h"

namespace zup {

std::wstring NewPresetName(int n) { return L"New preset (" + std::to_wstring(n) + L")"; }

void SettingsEditor::Initialise() {
    store_.current = store_.ClampedCurrent();

    // The list is not sorted, so a list position is a store index.
    for (int i = 0; i < store_.Count(); ++i) view_.AddItem(SettingsList::Presets, store_.At(i).name);
    view_.Select(SettingsList::Presets, store_.current);

    for (const wchar_t* text : kFormatTexts) view_.AddItem(SettingsList::Formats, text);
    for (int i = 0; i < kTagCount; ++i) {
        view_.InsertItem(SettingsList::Tags, i, kTagItems[i].text);
        view_.SetItemData(SettingsList::Tags, i, kTagItems[i].tagtype);
    }
    ShowPreset();
}

void SettingsEditor::ShowPreset() {
    if (!IsValidIndex(store_.current)) return;
    const EncoderPreset& preset = store_.At(store_.current);
    view_.SetText(SettingsField::Name, preset.name);
    view_.SetText(SettingsField::Program, preset.encoder);
    view_.SetText(SettingsField::Extension, preset.ext);
    view_.SetText(SettingsField::Parameter, preset.param);

    // A bps outside the list shows as its first item and takes that item's value when committed.
    int format = preset.bps / 8;
    if (format < 0 || format >= kFormatCount) format = 0;
    view_.Select(SettingsList::Formats, format);

    int tag = 0;
    for (int i = 0; i < view_.ItemCount(SettingsList::Tags); ++i) {
        if (view_.ItemData(SettingsList::Tags, i) == preset.tagtype) {
            tag = i;
            break;
        }
    }
    view_.Select(SettingsList::Tags, tag);
}

bool SettingsEditor::TakeRequired(SettingsField field, std::wstring& target) {
    std::wstring text = view_.Text(field);
    if (text.empty()) {
        view_.Focus(field);
        return false;
    }
    target = std::move(text);
    return true;
}

bool SettingsEditor::CommitFields() {
    if (!IsValidIndex(store_.current)) return false;
    EncoderPreset& preset = store_.At(store_.current);

    // Stored as we go: a later empty field leaves the earlier values in the preset.
    if (!TakeRequired(SettingsField::Name, preset.name)) return false;
    if (!TakeRequired(SettingsField::Program, preset.encoder)) return false;
    if (!TakeRequired(SettingsField::Parameter, preset.param)) return false;
    preset.ext = view_.Text(SettingsField::Extension);

    // The lists always hold a selection once shown; should one have none, the value stays as it
    // is rather than becoming the list's error value.
    const int format = view_.Selection(SettingsList::Formats);
    if (format >= 0 && format < kFormatCount) preset.bps = format * 8;
    const int tag = view_.Selection(SettingsList::Tags);
    if (tag >= 0 && tag < view_.ItemCount(SettingsList::Tags)) preset.tagtype = view_.ItemData(SettingsList::Tags, tag);

    store_.modified = true;
    return true;
}

void SettingsEditor::OnPresetChanged() {
    if (!CommitFields()) {
        // Undo the user's choice; the focus stays on the failing field.
        view_.Select(SettingsList::Presets, store_.current);
        return;
    }
    const int selection = view_.Selection(SettingsList::Presets);
    if (!IsValidIndex(selection)) return;
    store_.current = selection;
    ShowPreset();
}

void SettingsEditor::OnCreate() {
    // On failure the focus is on the failing field already; the preset is created all the same.
    CommitFields();

    if (!store_.Resize(store_.Count() + 1)) return;
    const int n = store_.Count();
    EncoderPreset& created = store_.At(n - 1);
    created.name = NewPresetName(n);

    view_.AddItem(SettingsList::Presets, created.name);
    view_.Select(SettingsList::Presets, n - 1);
    store_.current = n - 1;

    // The other fields keep showing the previous preset: the new one takes them at its first commit.
    view_.SetText(SettingsField::Name, created.name);
    view_.Focus(SettingsField::Name);
}

void SettingsEditor::OnDelete() {
    int i = view_.Selection(SettingsList::Presets);
    if (!IsValidIndex(i) || store_.Count() == 1) return;

    // Not committed first: edits of the deleted preset are dropped.
    view_.DeleteItem(SettingsList::Presets, i);
    store_.RemoveAt(i, 1);
    if (i >= store_.Count()) i = 0;

    view_.Select(SettingsList::Presets, i);
    store_.current = i;
    ShowPreset();
    view_.Focus(SettingsList::Presets);
}

bool SettingsEditor::OnOk() {
    const int selection = view_.Selection(SettingsList::Presets);
    if (!IsValidIndex(selection)) return false;
    store_.current = selection;
    return CommitFields();
}

}  // namespace zup
