// The host's tagging library: file streams and tag content objects.
#include "zupctrl.h"

extern "C" HRESULT STDAPICALLTYPE CreateStreamOnFile(LPCWSTR, DWORD, IStream** stream) {
    if (stream) *stream = nullptr;
    return E_NOTIMPL;
}

extern "C" HRESULT STDAPICALLTYPE CreateStdContent(IStream*, LONG, ITagContent** content, void*) {
    if (content) *content = nullptr;
    return E_NOTIMPL;
}
