// Loads the add-in the way the player does: LoadLibrary, the one export, GetClass(0), and the
// encoder class interface that GetClass names.
#pragma once

#include "common/ComPtr.h"
#include "zup_addin.h"

#include <string>

namespace zup::host {

class AddInHost {
public:
    AddInHost() = default;
    AddInHost(const AddInHost&) = delete;
    AddInHost& operator=(const AddInHost&) = delete;
    ~AddInHost();

    // Loads zupctrl.dll first (from beside the add-in, else from beside this program), as the
    // player has its tagging library loaded before any add-in. On failure `error` says why.
    bool Load(const std::wstring& addInPath, std::wstring& error);
    // Releases the add-in's objects and frees both modules: the add-in saves its presets here if its
    // dialog changed them. The destructor does it too.
    void Unload();

    IEncoderClass* Class() const { return class_.Get(); }

private:
    HMODULE tagLibrary_ = nullptr;
    HMODULE addIn_ = nullptr;
    ComPtr<ISoundAddIn> soundAddIn_;
    ComPtr<IEncoderClass> class_;
};

// A new encoder instance and the extension of its preset, as the player asks for both before a
// track; null with `error` saying which call failed.
ComPtr<IEncoder> CreateEncoder(IEncoderClass& cls, std::wstring& extension, std::wstring& error);

// Takes over a CoTaskMem string from the add-in.
std::wstring TakeString(LPWSTR text);

// The folder of `path` (without the trailing separator), or "." when it has none.
std::wstring FolderOf(const std::wstring& path);
// The folder of zuphost.exe, whatever the length of its path.
std::wstring ProgramFolder();

}  // namespace zup::host
