#include "common/HResultError.h"
#include "encoder/EncoderInstance.h"
#include "encoder/TagHandOver.h"

namespace zup {

// EncoderInstance's ITagProperties: the track's tags, collected while it plays and handed to the
// host's tag writer at the end of Finish (TagHandOver.cpp).

HRESULT STDMETHODCALLTYPE EncoderInstance::GetCount(ULONG* count) {
    if (!count) return E_POINTER;
    *count = static_cast<ULONG>(tags_.Count());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EncoderInstance::GetTagAt(ULONG, ULONG, ULONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::GetTag(ULONG, ULONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::SetTag(LPCSTR name, LPCWSTR value) {
    if (!name) return E_POINTER;
    try {
        tags_.Set(name, value);
    } catch (const HResultError& e) {
        return e.Result();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT EncoderInstance::WriteTags() noexcept { return HandOverTags(context_, destination_, preset_.tagtype, tags_); }

}  // namespace zup
