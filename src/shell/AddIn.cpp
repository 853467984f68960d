#include "shell/AddIn.h"

#include "common/ComPtr.h"
#include "encoder/EncoderInstance.h"
#include "shell/Module.h"
#include "shell/resource.h"
#include "ui/EncoderSettingsDialog.h"

#include <objbase.h>

#include <new>

namespace {

// A CoTaskMem copy of `text` for the host, or E_OUTOFMEMORY with null stored.
HRESULT HandOut(const std::wstring& text, LPWSTR* out) {
    *out = TaskMemCopy(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Create, query, drop the creation reference: the caller ends with exactly one.
template <class T, class I>
HRESULT CreateAndQuery(const IID& iid, I** out) {
    T* object = new (std::nothrow) T();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(out));
    object->Release();
    return hr;
}

}  // namespace

// --- EncoderAddIn ---

HRESULT STDMETHODCALLTYPE EncoderAddIn::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISoundAddIn)) {
        *object = static_cast<ISoundAddIn*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EncoderAddIn::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG STDMETHODCALLTYPE EncoderAddIn::Release() {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE EncoderAddIn::GetClass(ULONG index, IID* iid, IUnknown** object) {
    if (!iid || !object) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    *iid = IID_IEncoderClass;
    return CreateAndQuery<EncoderClass>(IID_IUnknown, object);
}

// --- EncoderClass ---

HRESULT STDMETHODCALLTYPE EncoderClass::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEncoderClass)) {
        *object = static_cast<IEncoderClass*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EncoderClass::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG STDMETHODCALLTYPE EncoderClass::Release() {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE EncoderClass::CreateInstance(IEncoder** encoder) {
    if (!encoder) return E_POINTER;
    try {
        const ModuleValues& m = Module();
        return EncoderInstance::Create(m.presets, m.Context(), encoder);
    } catch (...) {
        *encoder = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EncoderClass::GetName(LPWSTR* name) {
    if (!name) return E_POINTER;
    try {
        // Read anew on every call; the fall-back of ProductName is not used here.
        return HandOut(LoadStringResource(Module().moduleInstance, IDS_PRODUCT_NAME), name);
    } catch (...) {
        *name = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EncoderClass::GetSecondText(LPWSTR* text) {
    if (!text) return E_POINTER;
    return HandOut(std::wstring(), text);
}

LONG STDMETHODCALLTYPE EncoderClass::GetFlags() { return 0; }

LONG STDMETHODCALLTYPE EncoderClass::Configure(HWND owner) {
    try {
        ModuleValues& m = Module();
        return RunSettingsDialog(owner, m.moduleInstance, m.presets);
    } catch (...) {
        return 1;
    }
}

// --- the export ---

extern "C" HRESULT STDAPICALLTYPE zupGetSoundAddIn(ISoundAddIn** addIn) {
    return CreateAndQuery<EncoderAddIn>(IID_ISoundAddIn, addIn);
}
