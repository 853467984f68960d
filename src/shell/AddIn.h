// The add-in object and the encoder class object.
#pragma once

#include "common/ComObject.h"
#include "zup_addin.h"

namespace zup {

// Hands out a single class, at index 0, and holds no state of its own.
class EncoderAddIn final : public ComObject<Answers<ISoundAddIn, IID_ISoundAddIn>> {
public:
    HRESULT STDMETHODCALLTYPE GetClass(ULONG index, IID* iid, IUnknown** object) override;

private:
    // Private, so outside code can neither delete one nor put it on the stack: its life belongs to
    // the COM reference count.
    ~EncoderAddIn() override = default;
};

// Has no fields: presets and module handle come from Module() on each call, so several of these
// objects share one store.
class EncoderClass final : public ComObject<Answers<IEncoderClass, IID_IEncoderClass>> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IEncoder** encoder) override;
    HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetSecondText(LPWSTR* text) override;
    LONG STDMETHODCALLTYPE GetFlags() override;
    LONG STDMETHODCALLTYPE Configure(HWND owner) override;

private:
    ~EncoderClass() override = default;
};

}  // namespace zup
