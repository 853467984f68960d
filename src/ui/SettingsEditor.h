// The preset editor's rules, on six field values and three lists. The Win32 dialog supplies a
// SettingsView over its controls; tests supply one in memory. Every change lands in the store at
// once: there is no working copy, and Cancel reverts nothing.
#pragma once

#include "presets/EncoderPreset.h"
#include "presets/PresetStore.h"
#include "ui/SettingsDialogIds.h"

#include <iterator>
#include <string>

namespace zup {

// The four text fields, by control id.
enum class SettingsField { Name = IDC_NAME, Program = IDC_PROGRAM, Extension = IDC_EXTENSION, Parameter = IDC_PARAMETER };

// The three drop-down lists, by control id.
enum class SettingsList { Presets = IDC_PRESET_LIST, Formats = IDC_FORMAT_LIST, Tags = IDC_TAG_LIST };

// What the rules need of the dialog's controls. Texts are UTF-16, as the presets hold them. A list
// position without an item reads as "no selection" (-1).
class SettingsView {
public:
    virtual std::wstring Text(SettingsField field) const = 0;
    virtual void SetText(SettingsField field, const std::wstring& text) = 0;
    // Moves the keyboard focus as the Tab key does.
    virtual void Focus(SettingsField field) = 0;
    virtual void Focus(SettingsList list) = 0;

    virtual void AddItem(SettingsList list, const std::wstring& text) = 0;
    virtual void InsertItem(SettingsList list, int position, const std::wstring& text) = 0;
    virtual void DeleteItem(SettingsList list, int position) = 0;
    virtual void SetItemData(SettingsList list, int position, int data) = 0;
    virtual int ItemData(SettingsList list, int position) const = 0;
    virtual int ItemCount(SettingsList list) const = 0;
    // Selects `position`; a position without an item clears the selection.
    virtual void Select(SettingsList list, int position) = 0;
    virtual int Selection(SettingsList list) const = 0;

protected:
    ~SettingsView() = default;
};

// The items of the format list (position p stores bps 8 * p) and of the tag list (each item's data
// is its TagType value).
inline constexpr const wchar_t* kFormatTexts[] = {L"32 bit (IEEE Float)", L" 8 bit", L"16 bit", L"24 bit", L"32 bit"};
inline constexpr int kFormatCount = static_cast<int>(std::size(kFormatTexts));
struct TagItem {
    const wchar_t* text;
    int tagtype;
};
inline constexpr TagItem kTagItems[] = {
    {L"None", tag_type::None},
    {L"ID3v1", tag_type::Id3v1},
    {L"ID3v2", tag_type::Id3v2},
    {L"APEv2", tag_type::Ape},
    {L"ID3v1 & APEv2", tag_type::Id3v1 | tag_type::Ape},
    {L"ID3v1 & ID3v2", tag_type::Id3v1 | tag_type::Id3v2},
    {L"Native", tag_type::Native},
};
inline constexpr int kTagCount = static_cast<int>(std::size(kTagItems));

// The name a created preset gets, n being the number of presets with it.
std::wstring NewPresetName(int n);

class SettingsEditor {
public:
    SettingsEditor(PresetStore& store, SettingsView& view) noexcept : store_(store), view_(view) {}

    // Fills the lists and shows the clamped current preset, which becomes `current`.
    void Initialise();
    // Shows the current preset in the fields and lists; nothing when `current` is out of range.
    void ShowPreset();
    // Stores the fields into the current preset, step by step. An empty Name, Program or Parameter
    // stops it with the focus on that field; what the earlier steps stored stays. Sets `modified`
    // on success only.
    bool CommitFields();

    void OnPresetChanged();
    void OnCreate();
    void OnDelete();
    // True when the dialog is to close with OK.
    bool OnOk();

private:
    bool IsValidIndex(int index) const noexcept { return index >= 0 && index < store_.Count(); }
    // Takes a required text field into `target`; false (focus moved) when it is empty.
    bool TakeRequired(SettingsField field, std::wstring& target);

    PresetStore& store_;
    SettingsView& view_;
};

}  // namespace zup
