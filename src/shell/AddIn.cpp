/*
 * Turns the exported entry point into a chain of COM objects: the export makes an EncoderAddIn,
 * its GetClass makes an EncoderClass, and that one makes encoder instances or runs the settings
 * dialog. Instances and dialog are both handed the one preset store in Module(), so edits made in
 * the dialog are there for the instances made after it.
 */
#include "shell/AddIn.h"

#include "common/ComPtr.h"
#include "encoder/EncoderInstance.h"
#include "shell/Module.h"
#include "shell/resource.h"
#include "ui/EncoderSettingsDialog.h"

namespace zup {

// --- EncoderAddIn ---

HRESULT STDMETHODCALLTYPE EncoderAddIn::GetClass(ULONG index, IID* iid, IUnknown** object) {
    if (!iid || !object) return E_POINTER;
    // There is one class, at index 0; for another index both outputs stay as the caller left them.
    if (index != 0) return E_INVALIDARG;
    *iid = IID_IEncoderClass;
    return CreateComObject<EncoderClass>(IID_IUnknown, object);
}

// --- EncoderClass ---

HRESULT STDMETHODCALLTYPE EncoderClass::CreateInstance(IEncoder** encoder) {
    if (!encoder) return E_POINTER;
    try {
        const ModuleValues& m = Module();
        return CreateComObject<EncoderInstance>(IID_IEncoder, encoder, m.presets, m.Context());
    } catch (...) {
        *encoder = nullptr;
        // Whatever was thrown is reported as want of memory, since no C++ exception may cross a
        // COM call.
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EncoderClass::GetName(LPWSTR* name) {
    if (!name) return E_POINTER;
    try {
        // Read anew on every call; the fall-back of ProductName is not used here.
        return TaskMemCopy(LoadStringResource(Module().moduleInstance, IDS_PRODUCT_NAME), name);
    } catch (...) {
        *name = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE EncoderClass::GetSecondText(LPWSTR* text) {
    if (!text) return E_POINTER;
    return TaskMemCopy(L"", text);
}

LONG STDMETHODCALLTYPE EncoderClass::GetFlags() { return 0; }

LONG STDMETHODCALLTYPE EncoderClass::Configure(HWND owner) {
    try {
        ModuleValues& m = Module();
        return RunSettingsDialog(owner, m.moduleInstance, m.presets);
    } catch (...) {
        // An exception ends here as the value 1 instead of unwinding into the host.
        return 1;
    }
}

}  // namespace zup

// --- the export ---

extern "C" HRESULT STDAPICALLTYPE zupGetSoundAddIn(ISoundAddIn** addIn) {
    return zup::CreateComObject<zup::EncoderAddIn>(IID_ISoundAddIn, addIn);
}
