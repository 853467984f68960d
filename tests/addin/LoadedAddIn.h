// zup_clienc.dll copied into a fresh folder (so that no preset file of another test is beside it)
// and loaded with LoadLibrary, as the host does.
#pragma once

#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zup_addin.h"

#include <string>

class LoadedAddIn {
public:
    LoadedAddIn();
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

// The string `id` of `module` in exactly `language`, read from the string table itself.
std::wstring StringInLanguage(HMODULE module, UINT id, LANGID language);
std::wstring TakeTaskMemString(LPWSTR text);
