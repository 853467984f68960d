#include "common/CAtlException.h"
#include "encoder/EncoderInstance.h"

// The track's tags: collected through ITagProperties, handed to the host's tag writer at the end of
// Finish. The add-in never interprets a name or a value.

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
    } catch (const CAtlException& e) {
        return e.Result();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT EncoderInstance::WriteTags() noexcept {
    if (preset_.tagtype == 0) return S_OK;
    if (!context_.createStreamOnFile || !context_.createStdContent) return S_FALSE;

    ComPtr<IStream> stream;
    HRESULT hr = context_.createStreamOnFile(destination_.c_str(), kStreamOpenReadWrite, stream.Receive());
    if (FAILED(hr) || !stream) return S_FALSE;

    ComPtr<ITagContent> content;
    BYTE reserved[8] = {};
    hr = context_.createStdContent(stream.Get(), preset_.tagtype, content.Receive(), reserved);
    if (FAILED(hr)) return S_FALSE;

    // The most recently added pair goes first. E_NOTIMPL and E_FAIL mean the writer takes no more;
    // any other failure concerns that pair alone.
    if (content) {
        for (std::size_t i = tags_.Count(); i-- > 0;) {
            hr = content->SetField(tags_.NameAt(i).c_str(), tags_.ValueAt(i).c_str());
            if (hr == E_NOTIMPL || hr == E_FAIL) break;
        }
    }
    // The writer puts the tags into the file when its last reference goes, before the stream's.
    content.Reset();
    stream.Reset();
    return S_OK;
}
