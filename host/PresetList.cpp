// The host has no interface for presets, so it reads the add-in's file itself, with the add-in's own
// preset-file code (built into this program): what it lists is exactly what the add-in loads, and
// the reason it gives for the built-in presets is the add-in's.
#include "PresetList.h"

#include "Console.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include <windows.h>

#include <string>

namespace zup::host {

namespace {

// The kinds of tag that a tagtype value names, as the settings dialog calls them.
std::wstring TagKinds(int tagtype) {
    if (tagtype == tag_type::None) return L"none";
    const struct {
        int bit;
        const wchar_t* name;
    } kinds[] = {{tag_type::Id3v1, L"ID3v1"}, {tag_type::Id3v2, L"ID3v2"}, {tag_type::Ape, L"APEv2"},
                 {tag_type::Native, L"native"}};
    std::wstring names;
    int others = tagtype;
    for (const auto& k : kinds) {
        if (!(tagtype & k.bit)) continue;
        names += (names.empty() ? L"" : L" + ") + std::wstring(k.name);
        others &= ~k.bit;
    }
    if (others) names += (names.empty() ? L"" : L", ") + std::wstring(L"bits that name no kind");
    return names;
}

// One preset: its index (marked when it is the one in use) and name, then its other fields on two
// indented lines.
std::wstring Describe(const EncoderPreset& p, int index, bool used) {
    std::wstring number = std::to_wstring(index);
    if (number.size() < 2) number.insert(0, 2 - number.size(), L' ');
    return std::wstring(used ? L"* " : L"  ") + number + L"  " + p.name + L"\n      encoder " + p.encoder + L", ext " +
           p.ext + L", bps " + std::to_wstring(p.bps) + L", tagtype " + std::to_wstring(p.tagtype) + L" (" + TagKinds(p.tagtype) +
           L")\n      param   " + p.param + L"\n";
}

// Why the parser gave up, in the words of its error codes, and where.
std::wstring NotXml(xml::XmlError error, xml::XmlTextPlace place) {
    using xml::XmlError;
    const wchar_t* why = L"it cannot be parsed";
    switch (error) {
    case XmlError::ElementSyntax: why = L"an element or one of its attributes is malformed"; break;
    case XmlError::ElementName: why = L"an element has no valid name"; break;
    case XmlError::ElementContent: why = L"an element is not closed before the end of the file"; break;
    case XmlError::AttributeSyntax: why = L"an attribute is malformed, or a start tag runs to the end"; break;
    case XmlError::EmptyTagSyntax: why = L"a \"/\" in a start tag is not followed by \">\""; break;
    case XmlError::EndTagMismatch: why = L"an element is closed by another element's end tag"; break;
    case XmlError::UnknownSyntax: why = L"markup without its closing \">\""; break;
    case XmlError::CommentSyntax: why = L"a malformed comment"; break;
    case XmlError::DeclarationSyntax: why = L"a malformed XML declaration"; break;
    case XmlError::DocumentEmpty: why = L"it holds no element (blank, or not text that begins with \"<\")"; break;
    case XmlError::ElementDepth: why = L"elements nest deeper than the add-in reads"; break;
    default: break;
    }
    std::wstring where;
    if (place.line > 0)
        where = L" at line " + std::to_wstring(place.line) + L", column " + std::to_wstring(place.column);
    return L"not XML that the add-in reads (" + Widen(xml::XmlErrorName(error)) + where + L": " + why + L")";
}

std::wstring WhyBuiltIn(const PresetFileRead& read) {
    switch (read.status) {
    case PresetFileStatus::WrongRoot: return L"the root element is not zup_cmdline_encoder";
    case PresetFileStatus::WrongVersion: return L"the root element's version is not 1";
    case PresetFileStatus::NoPreset: return L"no preset element";
    default: break;
    }
    if (KeepsFile(read)) {
        return L"the file cannot be read: " + UnreadReason(read) +
               L"; the add-in leaves it as it is, and a save of the settings dialog does not replace it";
    }
    if (read.error != xml::XmlError::CannotOpenFile) return NotXml(read.error, read.place);
    // What a save replaces: no file, or an empty one.
    return read.systemError == ERROR_FILE_INVALID ? L"the file is empty" : L"no preset file";
}

}  // namespace

int ListPresets(const std::wstring& addInPath) {
    const std::wstring path = PresetFilePathFor(addInPath);
    PresetStore store;
    const PresetFileRead read = store.Load(path);
    const int count = store.Count();
    const int used = store.ClampedCurrent();
    if (read.status == PresetFileStatus::Read) {
        Print(path + L": " + std::to_wstring(count) + (count == 1 ? L" preset" : L" presets") + L", current " +
              std::to_wstring(store.current) +
              (used == store.current ? L"" : L" (out of range: preset 0 is used)") + L"\n");
    } else {
        Print(path + L": " + WhyBuiltIn(read) + L"\nThe add-in uses its " + std::to_wstring(BuiltInPresetCount) +
              L" built-in presets.\n");
    }
    for (int i = 0; i < count; ++i) Print(Describe(store.At(i), i, i == used));
    return 0;
}

}  // namespace zup::host
