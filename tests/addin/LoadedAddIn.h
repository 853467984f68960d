// zup_clienc.dll copied into a fresh folder (so that no preset file of another test is beside it)
// and loaded with LoadLibrary, as the host does.
#pragma once

#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <string>

class LoadedAddIn {
public:
    // `presetFile`, when given, is written beside the add-in before it is loaded.
    explicit LoadedAddIn(const std::string& presetFile = "");
    ~LoadedAddIn();
    LoadedAddIn(const LoadedAddIn&) = delete;
    LoadedAddIn& operator=(const LoadedAddIn&) = delete;

    HMODULE Module() const { return module_; }
    const std::wstring& Folder() const { return dir_.Path(); }
    ZupGetSoundAddInFn Export() const;
    ComPtr<ISoundAddIn> AddIn() const;
    ComPtr<IEncoderClass> Class() const;

private:
    zup_test::TempDir dir_;
    HMODULE module_ = nullptr;
};

// A preset file of one preset (current), UTF-8, with tag type `tagType`.
std::string OnePresetFile(const std::wstring& encoder, const std::string& param, int bps, int tagType);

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
