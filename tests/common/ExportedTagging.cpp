/*
 * Defines the program's one call record and the two exports that append to it and then forward.
 */
#include "ExportedTagging.h"

namespace zup::test {

ExportedTagging g_exportedTagging;

}  // namespace zup::test

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateStreamOnFile(LPCWSTR path, DWORD mode,
                                                                           IStream** stream) {
    // Recorded before forwarding, so a failing call is listed too. The target starts null and must
    // be set before the first call.
    zup::test::g_exportedTagging.streamCalls.push_back({path, mode});
    return zup::test::g_exportedTagging.createStream(path, mode, stream);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateStdContent(IStream* stream, LONG tagType,
                                                                         ITagContent** content, void* reserved) {
    zup::test::g_exportedTagging.contentTagTypes.push_back(tagType);
    return zup::test::g_exportedTagging.createContent(stream, tagType, content, reserved);
}
