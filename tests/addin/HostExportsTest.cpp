// This program plays a host that has no zupctrl.dll loaded but exports the tagging library's two
// functions from its own executable: the add-in must find them there and use them for the
// temporary file and for the tags.
#include "ExportedTagging.h"
#include "common/ComObject.h"
#include "LoadedAddIn.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <string>
#include <utility>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// Global, so the pairs can still be read once the content object that recorded them has been
// released.
std::vector<std::pair<std::string, std::wstring>> g_fields;

// Records the pairs it is handed.
class RecordingContent final : public ComObject<Answers<ITagContent, IID_ITagContent>> {
public:
    HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetField(LPCSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveField(LPCSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetField(LPCSTR name, LPCWSTR value) override {
        // Both strings are copied, so the caller's buffers need not outlive the call; neither may
        // be null.
        g_fields.emplace_back(name, value);
        return S_OK;
    }
};

HRESULT STDAPICALLTYPE FileStream(LPCWSTR path, DWORD mode, IStream** stream) {
    // The create flag follows the mode: 0x1022 contains STGM_CREATE and makes or overwrites the
    // file, while 0x22 does not and opens only a file that already exists.
    return ::SHCreateStreamOnFileEx(path, mode, FILE_ATTRIBUTE_NORMAL, (mode & STGM_CREATE) != 0, nullptr, stream);
}

// The stream is tested for null but never read or written, so no tag bytes reach the destination
// and its size stays exactly what the encoder wrote.
HRESULT STDAPICALLTYPE NewRecordingContent(IStream* stream, LONG, ITagContent** content, void*) {
    *content = stream ? new RecordingContent : nullptr;
    return stream ? S_OK : E_POINTER;
}

TEST(HostExports, FileModeAndTagsGoThroughTheExecutablesFunctions) {
    ASSERT_EQ(::GetModuleHandleA("zupctrl.dll"), nullptr) << "this host must not have the tagging library";
    // Both pointers must be set before the run, because the exported functions record each call
    // and then pass it on to them.
    g_exportedTagging.createStream = FileStream;
    g_exportedTagging.createContent = NewRecordingContent;
    zup::test::TempDir out;
    // The %s in the parameters is what makes the run use a temporary file; tag type 5 is looked
    // for again in the recorded calls below.
    LoadedAddIn loaded(OnePresetFile(zup::test::BuiltFile(L"zup_test_encoder.exe"), "--copy \"%s\" \"%d\"", 16, 5));
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    const std::wstring destination = out / L"track.raw";

    const RunResults r = RunShortTrack(*cls.Get(), destination, "Title", L"through the host");
    EXPECT_EQ(r.start, S_OK);
    EXPECT_EQ(r.finish, S_OK);

    const std::vector<StreamCall>& streams = g_exportedTagging.streamCalls;
    // An assertion that stops the test, since the two entries are indexed next.
    ASSERT_EQ(streams.size(), 2u) << "the temporary file, then the destination for the tags";
    EXPECT_EQ(streams[0].path, destination + L"_zup_tmp.wav");
    EXPECT_EQ(streams[0].mode, 0x1022u);
    EXPECT_EQ(streams[1].path, destination);
    EXPECT_EQ(streams[1].mode, 0x22u);
    EXPECT_EQ(g_exportedTagging.contentTagTypes, std::vector<LONG>{5});
    ASSERT_EQ(g_fields.size(), 1u);
    EXPECT_EQ(g_fields[0].first, "Title");
    EXPECT_EQ(g_fields[0].second, L"through the host");

    const std::string wav = zup::test::ReadFileBytes(destination);
    // A 44-byte header, then 1000 stereo frames of 16-bit samples: 1000 * 2 * 2 = 4000 bytes.
    EXPECT_EQ(wav.size(), 44u + 4000u) << "the encoder got the complete temporary file";
    EXPECT_FALSE(zup::test::FileExists(destination + L"_zup_tmp.wav"));
}

}  // namespace
