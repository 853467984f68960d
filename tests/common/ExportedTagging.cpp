#include "ExportedTagging.h"

namespace zup_test {

ExportedTagging g_exportedTagging;

}  // namespace zup_test

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateStreamOnFile(LPCWSTR path, DWORD mode,
                                                                           IStream** stream) {
    zup_test::g_exportedTagging.streamCalls.push_back({path, mode});
    return zup_test::g_exportedTagging.createStream(path, mode, stream);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateStdContent(IStream* stream, LONG tagType,
                                                                         ITagContent** content, void* reserved) {
    zup_test::g_exportedTagging.contentTagTypes.push_back(tagType);
    return zup_test::g_exportedTagging.createContent(stream, tagType, content, reserved);
}
