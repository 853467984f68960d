/*
 * Loads an add-in DLL and obtains the COM class that its encoders are created from. Load goes from
 * the exported function to the add-in object, then to its class 0 and that class's IEncoderClass
 * interface, and stops at the first failure with a message in error. Whatever was loaded by then
 * stays in the members until Unload or the destructor releases it.
 */
#include "AddInHost.h"

#include "HResultText.h"
#include "common/ModulePath.h"
#include "zupctrl.h"

namespace zup::host {

// On failure the result is empty and error says which call failed; extension is written only once
// both calls have succeeded.
ComPtr<IEncoder> CreateEncoder(IEncoderClass& cls, std::wstring& extension, std::wstring& error) {
    ComPtr<IEncoder> encoder;
    HRESULT hr = cls.CreateInstance(encoder.Receive());
    if (FAILED(hr) || !encoder) {
        error = L"CreateInstance: " + HResultText(hr);
        return {};
    }
    LPWSTR ext = nullptr;
    hr = encoder->GetExtension(&ext);
    if (FAILED(hr)) {
        error = L"GetExtension: " + HResultText(hr);
        return {};
    }
    extension = TakeString(ext);
    return encoder;
}

// Hands text to an owner and copies it before that owner goes out of scope, so callers must not
// use the pointer afterwards. Null gives an empty string.
std::wstring TakeString(LPWSTR text) {
    const TaskMem<wchar_t> owned(text);
    return owned ? owned.Get() : L"";
}

// Drops the last separator too: C:\a\b.dll gives C:\a, and a bare b.dll gives a dot, so callers
// can append a backslash and a name.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring ProgramFolder() { return FolderOf(ModuleFilePath(nullptr)); }

AddInHost::~AddInHost() { Unload(); }

void AddInHost::Unload() {
    // Objects first, then the module they live in.
    class_.Reset();
    soundAddIn_.Reset();
    if (addIn_) ::FreeLibrary(addIn_);
    if (tagLibrary_) ::FreeLibrary(tagLibrary_);
    // Cleared handles let the destructor call Unload again without freeing a library twice.
    addIn_ = tagLibrary_ = nullptr;
}

bool AddInHost::Load(const std::wstring& addInPath, std::wstring& error) {
    // The add-in's own folder wins over the program's; the search ends at the first copy that
    // loads.
    for (const std::wstring& folder : {FolderOf(addInPath), ProgramFolder()}) {
        tagLibrary_ = ::LoadLibraryW((folder + L"\\zupctrl.dll").c_str());
        if (tagLibrary_) break;
    }
    // Without the tagging library the add-in still loads; it then refuses file mode and tags.

    addIn_ = ::LoadLibraryW(addInPath.c_str());
    if (!addIn_) {
        error = L"cannot load " + addInPath + L": " + HResultText(HRESULT_FROM_WIN32(::GetLastError()));
        return false;
    }
    auto get = reinterpret_cast<ZupGetSoundAddInFn>(
        reinterpret_cast<void*>(::GetProcAddress(addIn_, kZupGetSoundAddInName)));
    if (!get) {
        error = addInPath + L" does not export zupGetSoundAddIn";
        return false;
    }
    HRESULT hr = get(soundAddIn_.Receive());
    if (FAILED(hr) || !soundAddIn_) {
        error = L"zupGetSoundAddIn: " + HResultText(hr);
        return false;
    }
    IID iid{};
    ComPtr<IUnknown> object;
    hr = soundAddIn_->GetClass(0, &iid, object.Receive());
    if (FAILED(hr) || !object) {
        error = L"GetClass(0): " + HResultText(hr);
        return false;
    }
    if (!IsEqualIID(iid, IID_IEncoderClass)) {
        error = L"the add-in's class 0 is not an encoder class";
        return false;
    }
    hr = object->QueryInterface(IID_IEncoderClass, reinterpret_cast<void**>(class_.Receive()));
    if (FAILED(hr)) {
        error = L"QueryInterface(IEncoderClass): " + HResultText(hr);
        return false;
    }
    return true;
}

}  // namespace zup::host
