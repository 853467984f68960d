#include "encoder/TagHandOver.h"

#include "common/ComPtr.h"
#include "encoder/RunReport.h"
#include "tags/NativeTags.h"
#include "common/TextConversion.h"

namespace zup {

namespace {

// A failure is reported as well: S_FALSE alone tells the host nothing of why.
HRESULT WriteNative(const std::wstring& destination, int tagType, const TagMap& tags) noexcept {
    try {
        tags::TagPairs pairs;
        for (std::size_t i = 0; i < tags.Count(); ++i)
            pairs.push_back({Widen(tags.NameAt(i)), tags.ValueAt(i)});
        const tags::NativeTagResult result = tags::WriteNativeTags(destination, pairs, tagType & ~tag_type::Native);
        if (result.status != tags::NativeTagStatus::Failed) return S_OK;
        const bool found = result.container != tags::Container::Unknown;
        const std::wstring format = found ? Widen(tags::ContainerName(result.container)) : std::wstring();
        WriteNativeTagReport(destination, format, result.why);
        return S_FALSE;
    } catch (...) {  // the pairs could not be copied
        WriteNativeTagReport(destination, std::wstring(), L"out of memory");
        return S_FALSE;
    }
}

HRESULT HandOverToHost(const EncoderContext& context, const std::wstring& destination, int tagType,
                       const TagMap& tags) noexcept {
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

}  // namespace

HRESULT HandOverTags(const EncoderContext& context, const std::wstring& destination, int tagType,
                     const TagMap& tags) noexcept {
    // The native tags first, on the file as the encoder wrote it; the host's writer then adds its
    // kinds, never the one the native tags are of.
    const HRESULT native = (tagType & tag_type::Native) ? WriteNative(destination, tagType, tags) : S_OK;
    const int hostKinds = tagType & ~tag_type::Native;
    if (hostKinds == 0) return native;
    const HRESULT host = HandOverToHost(context, destination, hostKinds, tags);
    return host == S_OK ? native : host;
}

}  // namespace zup
