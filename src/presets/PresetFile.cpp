/*
 * Turns the XML preset file into the entries of a PresetStore and back again. Reading checks the
 * root's name and version before it touches the store, then appends one preset per element;
 * writing builds the whole document in memory before the path is opened for saving. Both
 * directions go through the same small attribute helpers, with texts as UTF-8 and numbers as
 * decimal digits. When a load fails, its result carries the XML error and the system error, from
 * which KeepsFile and UnreadReason judge and word the failure.
 */
#include "presets/PresetFile.h"

#include "common/SystemMessage.h"
#include "common/TextConversion.h"
#include "presets/PresetStore.h"

#include <climits>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace zup {

namespace {

// Shared by reader and writer: with another root name, files already saved would load as
// WrongRoot.
constexpr char kRootName[] = "zup_cmdline_encoder";
constexpr char kPresetName[] = "preset";

// The value of the first attribute of that name where the tree holds it, zero-terminated; empty (and
// null) when there is none.
std::string_view ValueOf(const xml::XmlElement& e, const char* name) noexcept {
    // The view points into the tree, so it must not outlive the document.
    const xml::XmlAttribute* a = e.Attributes().Find(name);
    return a ? a->ValueView() : std::string_view();
}

std::wstring TextOf(const xml::XmlElement& e, const char* name) { return Widen(ValueOf(e, name), CP_UTF8); }

int NumberOf(const xml::XmlElement& e, const char* name) { return ReadDecimal(ValueOf(e, name)); }

void SetText(xml::XmlElement& e, const char* name, const std::wstring& text) {
    e.SetAttribute(name, Narrow(text, CP_UTF8).c_str());
}

void SetNumber(xml::XmlElement& e, const char* name, int value) { e.SetAttribute(name, std::to_string(value).c_str()); }

}  // namespace

// Skips leading white space, takes one sign and stops at the first character that is no digit, so
// empty text gives 0 and "12x" gives 12.
int ReadDecimal(std::string_view text) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && ((*p >= 0x09 && *p <= 0x0D) || *p == ' ')) ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping at INT_MAX + 1 on each digit keeps the product within long long and still lets
        // INT_MIN through: "3000000000" is held at 2147483648 and returns 2147483647, while
        // "-3000000000" returns -2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Swaps what follows the last dot for "xml": "C:\x\enc.dll" gives "C:\x\enc.xml". Without a dot
// the extension is simply added.
std::wstring PresetFilePathFor(const std::wstring& modulePath) {
    const std::size_t dot = modulePath.rfind(L'.');
    return modulePath.substr(0, dot == std::wstring::npos ? modulePath.size() : dot) + L".xml";
}

// True when the load failed without showing what the file holds, as when memory ran out or another
// process has it locked (ERROR_SHARING_VIOLATION).
bool KeepsFile(const PresetFileRead& read) noexcept {
    if (read.status != PresetFileStatus::NotLoaded) return false;
    if (read.error == xml::XmlError::OutOfMemory) return true;
    if (read.error != xml::XmlError::CannotOpenFile) return false;  // read, and not XML
    switch (read.systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:  // no file
    case ERROR_FILE_INVALID:    // an empty one
        return false;
    default: return true;
    }
}

// Fits only results for which KeepsFile is true; for other XML errors `systemError` is 0 and
// explains nothing.
std::wstring UnreadReason(const PresetFileRead& read) {
    if (read.error == xml::XmlError::OutOfMemory) return L"not enough memory to read it whole";
    return SystemErrorReason(read.systemError);
}

PresetFileRead ReadPresetFile(PresetStore& store, const wchar_t* path) {
    xml::XmlDocument document;
    if (!document.LoadFromFile(path, xml::EncodingUnknown)) {
        // The system error has a meaning only when the file could not be opened, so other failures
        // report 0.
        const DWORD systemError = document.Error() == xml::XmlError::CannotOpenFile ? ::GetLastError() : 0;
        return {PresetFileStatus::NotLoaded, document.Error(), systemError, document.ErrorPlace()};
    }
    const xml::XmlElement* root = document.FirstElement();
    if (!root || root->ValueView() != kRootName) return {PresetFileStatus::WrongRoot};
    // A missing version reads as 0 and is refused as well. WritePresetFile must keep writing the
    // number accepted here.
    if (NumberOf(*root, "version") != 1) return {PresetFileStatus::WrongVersion};
    store.current = NumberOf(*root, "current");
    // The first `preset` element and every element after it, whatever its name.
    for (const xml::XmlElement* e = root->FirstElementNamed(kPresetName); e; e = e->NextElement()) {
        EncoderPreset preset;
        preset.name = TextOf(*e, "name");
        preset.encoder = TextOf(*e, "encoder");
        preset.ext = TextOf(*e, "ext");
        preset.param = TextOf(*e, "param");
        // A missing number becomes 0, not the struct's default: no "bps" means 32-bit float
        // instead of 16, and no "tagtype" means no tags.
        preset.bps = NumberOf(*e, "bps");
        preset.tagtype = NumberOf(*e, "tagtype");
        store.Append(std::move(preset));
    }
    return {};
}

PresetFileWrite WritePresetFile(const PresetStore& store, const wchar_t* path, xml::FileWriteStep write) {
    // A document that memory did not allow to build whole is not written at all: a file with some
    // presets or texts missing would lose them at the next load.
    try {
        xml::XmlDocument document;
        if (!document.AppendDeclaration("1.0", "UTF-8", "yes")) return PresetFileWrite::NotBuilt;
        xml::XmlElement* root = document.AppendElement(kRootName);
        if (!root) return PresetFileWrite::NotBuilt;
        root->SetAttribute("version", "1");
        SetNumber(*root, "current", store.current);
        for (int i = 0; i < store.Count(); ++i) {
            xml::XmlElement* added = root->AppendElement(kPresetName);
            if (!added) return PresetFileWrite::NotBuilt;
            xml::XmlElement& e = *added;
            const EncoderPreset& preset = store.At(i);
            SetText(e, "name", preset.name);
            SetText(e, "encoder", preset.encoder);
            SetText(e, "ext", preset.ext);
            SetText(e, "param", preset.param);
            SetNumber(e, "bps", preset.bps);
            SetNumber(e, "tagtype", preset.tagtype);
        }
        // The results of the SetAttribute calls are not looked at one by one; the document's error
        // state is checked once here, before the save.
        if (document.Error() != xml::XmlError::NoError) return PresetFileWrite::NotBuilt;  // an attribute
        return document.SaveToFile(path, true, write) ? PresetFileWrite::Written : PresetFileWrite::Failed;
    } catch (...) {  // a text that could not be converted, for want of memory
        return PresetFileWrite::NotBuilt;
    }
}

}  // namespace zup
