// The add-in object and the encoder class object: a table pointer and a reference count each.
#pragma once

#include "zup_addin.h"

class EncoderAddIn final : public ISoundAddIn {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetClass(ULONG index, IID* iid, IUnknown** object) override;

private:
    ~EncoderAddIn() = default;
    LONG refs_ = 1;
};

class EncoderClass final : public IEncoderClass {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IEncoder** encoder) override;
    HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetSecondText(LPWSTR* text) override;
    LONG STDMETHODCALLTYPE GetFlags() override;
    LONG STDMETHODCALLTYPE Configure(HWND owner) override;

private:
    ~EncoderClass() = default;
    LONG refs_ = 1;
};
