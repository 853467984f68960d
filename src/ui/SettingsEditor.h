// The preset editor's rules, on six field values and three lists. The Win32 dialog supplies a
// SettingsView over its controls; tests supply one in memory. Every change lands in the store at
// once: there is no working copy, and Cancel reverts nothing.
#pragma once

#include "presets/EncoderPreset.h"
#include "presets/PresetStore.h"
#include "ui/SettingsDialogIds.h"

#include <iterator>
#include <string>

// The four text fields, by control id.
enum class Field { Name = IDC_NAME, Program = IDC_PROGRAM, Extension = IDC_EXTENSION, Parameter = IDC_PARAMETER };

// The three drop-down lists, by control id.
enum class List { Presets = IDC_PRESET_LIST, Formats = IDC_FORMAT_LIST, Tags = IDC_TAG_LIST };

// What the rules need of the dialog's controls. Texts are narrow, in the ANSI code page, as the
// presets hold them. A list position without an item reads as "no selection" (-1).
class SettingsView {
public:
    virtual std::string Text(Field field) const = 0;
    virtual void SetText(Field field, const std::string& text) = 0;
    // Moves the keyboard focus as the Tab key does.
    virtual void Focus(Field field) = 0;
    virtual void Focus(List list) = 0;

    virtual void AddItem(List list, const std::string& text) = 0;
    virtual void InsertItem(List list, int position, const std::string& text) = 0;
    virtual void DeleteItem(List list, int position) = 0;
    virtual void SetItemData(List list, int position, int data) = 0;
    virtual int ItemData(List list, int position) const = 0;
    virtual int ItemCount(List list) const = 0;
    // Selects `position`; a position without an item clears the selection.
    virtual void Select(List list, int position) = 0;
    virtual int Selection(List list) const = 0;

protected:
    ~SettingsView() = default;
};

// The items of the format list (position p stores bps 8 * p) and of the tag list (each item's data
// is its TagType value).
inline constexpr const char* kFormatTexts[] = {"32 bit (IEEE Float)", " 8 bit", "16 bit", "24 bit", "32 bit"};
inline constexpr int kFormatCount = static_cast<int>(std::size(kFormatTexts));
struct TagItem {
    const char* text;
    int tagtype;
};
inline constexpr TagItem kTagItems[] = {
    {"None", tag_type::None},
    {"ID3v1", tag_type::Id3v1},
    {"ID3v2", tag_type::Id3v2},
    {"APEv2", tag_type::Ape},
    {"ID3v1 & APEv2", tag_type::Id3v1 | tag_type::Ape},
    {"ID3v1 & ID3v2", tag_type::Id3v1 | tag_type::Id3v2},
    {"Native", tag_type::Native},
};
inline constexpr int kTagCount = static_cast<int>(std::size(kTagItems));

// The name a created preset gets, n being the number of presets with it.
std::string NewPresetName(int n);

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
    bool TakeRequired(Field field, std::string& target);

    PresetStore& store_;
    SettingsView& view_;
};
