#include "encoder/EncoderInstance.h"

// The track's tags: collected through ITagProperties, handed to the host's tag writer at the end of
// Finish. Not implemented yet.

HRESULT STDMETHODCALLTYPE EncoderInstance::GetCount(ULONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::GetTagAt(ULONG, ULONG, ULONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::GetTag(ULONG, ULONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::SetTag(LPCSTR, LPCWSTR) { return E_NOTIMPL; }

HRESULT EncoderInstance::WriteTags() noexcept { return E_NOTIMPL; }
