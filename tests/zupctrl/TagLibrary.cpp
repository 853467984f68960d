/*
 * Loads zupctrl.dll, looks up its two exports and runs a tagging job from stream to tagged bytes.
 * If the library or an export is missing, the function pointers stay null, so callers must check
 * Loaded() before tagging.
 */
#include "TagLibrary.h"

#include "TestPaths.h"

#include <objbase.h>

using namespace zup;

namespace zup::test {

TagLibrary::TagLibrary() : module_(::LoadLibraryW(BuiltFile(L"zupctrl.dll").c_str())) {
    if (!module_) return;
    // Through void*: the exports' real types are known only to us.
    createStreamOnFile = reinterpret_cast<CreateStreamOnFileFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_, kCreateStreamOnFileName)));
    createStdContent = reinterpret_cast<CreateStdContentFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_, kCreateStdContentName)));
}

TagLibrary::~TagLibrary() {
    if (module_) ::FreeLibrary(module_);
}

HRESULT TagLibrary::TagStream(IStream* stream, LONG tagType, const Fields& fields) const {
    ITagContent* content = nullptr;
    BYTE reserved[8] = {};
    const HRESULT hr = createStdContent(stream, tagType, &content, reserved);
    if (content) {
        for (const auto& [name, value] : fields) content->SetField(name.c_str(), value.c_str());
        // Released before the stream, so that the tags are in place when the stream's last
        // reference may go.
        content->Release();
    }
    stream->Release();
    return hr;
}

std::string TagLibrary::Tag(const std::string& bytes, LONG tagType, const Fields& fields, HRESULT* hr) const {
    IStream* stream = MemoryStream(bytes);
    // TagStream gives up one reference, and this second one keeps the stream alive until its bytes
    // are copied out.
    stream->AddRef();
    const HRESULT result = TagStream(stream, tagType, fields);
    if (hr) *hr = result;
    std::string out = StreamBytes(stream);
    stream->Release();
    return out;
}

}  // namespace zup::test
