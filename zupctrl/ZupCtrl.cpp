// The exports of the tagging library. The work is in FileStream.cpp and TagContent.cpp.
#include "ZupCtrl.h"

// Two C entry points clear the out parameter before checking the other pointers, then delegate;
// any C++ exception becomes E_OUTOFMEMORY, so none crosses the COM boundary.
extern "C" HRESULT STDAPICALLTYPE CreateStreamOnFile(LPCWSTR path, DWORD mode, IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (!path) return E_POINTER;
    try {
        return zup::zupctrl::OpenFileStream(path, mode, stream);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT STDAPICALLTYPE CreateStdContent(IStream* stream, LONG tagType, ITagContent** content,
                                                   void* reserved) {
    if (!content) return E_POINTER;
    *content = nullptr;
    // CreateTagContent calls Stat on the stream without a null test of its own, so null must stop
    // here.
    if (!stream) return E_POINTER;
    try {
        return zup::zupctrl::CreateTagContent(stream, tagType, content);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
