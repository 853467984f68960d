#include "encoder/TagHandOver.h"

#include "common/ComPtr.h"

HRESULT HandOverTags(const EncoderContext& context, const std::wstring& destination, int tagType,
                     const TagMap& tags) noexcept {
    if (tagType == 0) return S_OK;
    if (!context.createStreamOnFile || !context.createStdContent) return S_FALSE;

    ComPtr<IStream> stream;
    HRESULT hr = context.createStreamOnFile(destination.c_str(), kStreamOpenReadWrite, stream.Receive());
    if (FAILED(hr) || !stream) return S_FALSE;

    ComPtr<ITagContent> content;
    BYTE reserved[8] = {};
    hr = context.createStdContent(stream.Get(), tagType, content.Receive(), reserved);
    if (FAILED(hr)) return S_FALSE;

    // E_NOTIMPL and E_FAIL mean the writer takes no more; any other failure concerns that pair alone.
    if (content) {
        for (std::size_t i = tags.Count(); i-- > 0;) {
            hr = content->SetField(tags.NameAt(i).c_str(), tags.ValueAt(i).c_str());
            if (hr == E_NOTIMPL || hr == E_FAIL) break;
        }
    }
    // The writer puts the tags into the file when its last reference goes, before the stream's.
    content.Reset();
    stream.Reset();
    return S_OK;
}
