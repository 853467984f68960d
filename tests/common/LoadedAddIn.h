// zup_clienc.dll copied into a fresh folder (so that no preset file of another test is beside it),
// with a preset file of the test's own when one is given, and loaded the way the player loads it:
// LoadLibrary, the export, class 0. The one loader of the built add-in for every test.
#pragma once

#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zup::test {

struct PresetLine {
    std::string name;
    std::wstring encoder;  // written to the file as UTF-8
    std::string ext;
    std::wstring param;
    int bps;
    int tagtype = 0;
};

// A UTF-8 preset file of `presets`, the first one current.
std::string PresetFileText(const std::vector<PresetLine>& presets);
// A preset file of one preset named "test" with the extension "raw".
std::string OnePresetFile(const std::wstring& encoder, const std::string& param, int bps, int tagType);
// Escapes the five XML characters of an attribute value.
std::string XmlAttribute(const std::string& utf8);

enum class TagLibraryLoad {
    NotLoaded,    // the add-in binds the tagging functions of the executable, if it exports them
    LoadedFirst,  // zupctrl.dll is loaded before the add-in, as the player does
};

// zup_clienc.dll copied into a fresh folder whose name begins with `folderPrefix`, with
// `presetFile` (when not null) as the preset file beside it; not loaded, for a program that loads it.
class AddInFolder {
public:
    explicit AddInFolder(const std::string* presetFile, const wchar_t* folderPrefix = kNonAnsiFolderName);
    const std::wstring& Path() const { return dir_.Path(); }
    std::wstring File(const std::wstring& name) const { return dir_ / name; }
    std::wstring AddIn() const { return File(L"zup_clienc.dll"); }
    std::wstring PresetFile() const { return File(L"zup_clienc.xml"); }
    bool Ready() const { return ready_; }

private:
    TempDir dir_;
    bool ready_ = false;
};

class LoadedAddIn {
public:
    // `presetFile`, when given, is written beside the copy as zup_clienc.xml before it is loaded.
    // The folder's name begins with `folderPrefix`.
    explicit LoadedAddIn(const std::optional<std::string>& presetFile = std::nullopt,
                         const wchar_t* folderPrefix = L"addin", TagLibraryLoad tags = TagLibraryLoad::NotLoaded);
    // With the tagging library; no preset file when `presets` is empty.
    explicit LoadedAddIn(const std::vector<PresetLine>& presets);
    ~LoadedAddIn();
    LoadedAddIn(const LoadedAddIn&) = delete;
    LoadedAddIn& operator=(const LoadedAddIn&) = delete;

    // True once the copy is loaded and gives its encoder class.
    bool Loaded() const { return static_cast<bool>(Class()); }
    HMODULE Module() const { return module_; }
    ZupGetSoundAddInFn Export() const;
    ComPtr<ISoundAddIn> AddIn() const;
    // Class 0, asked for on each call: the loader holds no reference of its own, so that a test can
    // count the object's references.
    ComPtr<IEncoderClass> Class() const;

    const std::wstring& Folder() const { return folder_.Path(); }
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }
    std::wstring PresetFile() const { return folder_.PresetFile(); }

    // The extension a new instance reports: that of the current preset, so it shows whether the
    // preset file was read. A text in angle brackets names the step that failed.
    std::wstring CurrentExtension() const;
    // A new instance, opened on `destination` with a 64-bit float format.
    ComPtr<IEncoder> Open(const std::wstring& destination, WORD channels = 2, DWORD rate = 44100) const;

    // Frees the library now (the store is saved if the dialog changed it).
    void Unload();
    // Loads the copy again, as the next start of the host does.
    bool Reload();

private:
    AddInFolder folder_;
    HMODULE tagLibrary_ = nullptr;
    HMODULE module_ = nullptr;
};

// Open with a 64-bit float stereo format, Start, one block of `frames` frames of a quiet ramp,
// Finish: the results of Start and Finish.
struct RunResults {
    HRESULT start = E_UNEXPECTED;
    HRESULT finish = E_UNEXPECTED;
};
RunResults RunShortTrack(IEncoderClass& cls, const std::wstring& destination,
                         const char* tagName = nullptr, const wchar_t* tagValue = nullptr);

// The string `id` of `module` in exactly `language`, read from the string table itself.
std::wstring StringInLanguage(HMODULE module, UINT id, LANGID language);
std::wstring TakeTaskMemString(LPWSTR text);

}  // namespace zup::test
