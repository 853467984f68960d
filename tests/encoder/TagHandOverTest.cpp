// The hand-over of the collected tags to the host's tag writer, the last step of Finish, with the
// host's two functions replaced by recording fakes.
#include "common/ComObject.h"
#include "encoder/TagHandOver.h"

#include "common/DebugOutput.h"
#include "common/SystemMessage.h"
#include "common/TextConversion.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

using namespace zup;

namespace {

// References to `object` besides the caller's probe.
ULONG RefCount(IUnknown* object) {
    // Release returns the count after the probe's own reference has gone, which leaves the object
    // as it was. The caller must hold a reference, or this Release would destroy the object.
    object->AddRef();
    return object->Release();
}

// What the fakes saw and what they answer; reset by each test's fixture.
struct HostFake {
    // CreateStreamOnFile
    int streamCalls = 0;
    std::wstring path;
    DWORD mode = 0;
    HRESULT streamResult = S_OK;
    // Lets a failing call hand out a stream all the same, to see whether the hand-over releases
    // it.
    bool storeStreamOnFailure = false;
    IStream* stream = nullptr;  // the fixture's own reference
    // CreateStdContent
    int contentCalls = 0;
    LONG tagType = -1;
    IStream* streamGiven = nullptr;
    bool contentWasNullBefore = false;
    bool reservedWasZero = false;
    HRESULT contentResult = S_OK;
    bool storeContentOnFailure = false;
    // Lets the creation succeed while the content pointer stays null.
    bool storeNoContent = false;
    // SetField
    std::vector<std::pair<std::string, std::wstring>> fields;
    std::vector<HRESULT> fieldResults;  // per call; S_OK beyond the end
    // Taken in FakeContent's destructor; it shows whether the hand-over still held the stream at
    // that moment.
    ULONG streamRefsWhenContentDied = 0;
    int contentAlive = 0;
};
// Global because the host's functions are plain function pointers, with no parameter through which
// a test could pass its own state.
HostFake g;

// Records SetField and answers as the test has set it. The other methods return E_UNEXPECTED, as
// these tests expect nothing from them.
class FakeContent final : public ComObject<Answers<ITagContent, IID_ITagContent>> {
public:
    FakeContent() { ++g.contentAlive; }
    ~FakeContent() override {
        // The stream is still valid here because the fixture keeps its own reference until the end
        // of TearDown.
        g.streamRefsWhenContentDied = RefCount(g.stream);
        --g.contentAlive;
    }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE GetField(LPCSTR, LPWSTR*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE RemoveField(LPCSTR) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE SetField(LPCSTR name, LPCWSTR value) override {
        // Taken before the pair is added, so the first call gets answer 0. The pair is recorded
        // whatever the answer, so a refused field still shows in the list.
        const std::size_t i = g.fields.size();
        g.fields.emplace_back(name, value);
        return i < g.fieldResults.size() ? g.fieldResults[i] : S_OK;
    }
};

HRESULT STDAPICALLTYPE FakeCreateStreamOnFile(LPCWSTR path, DWORD mode, IStream** stream) {
    ++g.streamCalls;
    g.path = path;
    g.mode = mode;
    if (SUCCEEDED(g.streamResult) || g.storeStreamOnFailure) {
        // The caller owns the reference it is given. Without this its Release would use up the
        // fixture's, and the count in TearDown would be wrong.
        g.stream->AddRef();
        *stream = g.stream;
    }
    return g.streamResult;
}

HRESULT STDAPICALLTYPE FakeCreateStdContent(IStream* stream, LONG tagType, ITagContent** content, void* reserved) {
    ++g.contentCalls;
    g.streamGiven = stream;
    g.tagType = tagType;
    // Has to be read before the fake stores anything there.
    g.contentWasNullBefore = *content == nullptr;
    const BYTE zero[8] = {};
    // A null block counts as not zeroed, and is not read.
    g.reservedWasZero = reserved && std::memcmp(reserved, zero, 8) == 0;
    // Comes before the normal store, so the content place keeps what the caller put there.
    if (g.storeNoContent) return g.contentResult;
    if (SUCCEEDED(g.contentResult) || g.storeContentOnFailure) *content = new FakeContent;
    return g.contentResult;
}

const wchar_t kDestination[] = L"C:\\music\\01 Intro.mp3";

// A test may set answers in g, then calls Make, Set for its pairs and WriteTags, and reads back
// from g what the host's functions received. TearDown checks for leaked references after each
// test.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the stream is made, since it also clears g.stream. Tests set their
        // answers afterwards, in their bodies.
        g = HostFake{};
        ASSERT_EQ(S_OK, ::CreateStreamOnHGlobal(nullptr, TRUE, &g.stream));
    }
    void TearDown() override {
        // A content object that was never released would also make the next check harder to read,
        // so it is counted first.
        EXPECT_EQ(0, g.contentAlive) << "content objects left alive";
        // Only the fixture's reference may be left, and it is given up after the check.
        EXPECT_EQ(1u, RefCount(g.stream)) << "stream references left behind";
        g.stream->Release();
    }

    // A preset's `tagType`, with the fakes bound as chosen.
    void Make(int tagType, bool bindStream = true, bool bindContent = true) {
        tagType_ = tagType;
        // Starts from an empty context, so a function not asked for is unbound even after an
        // earlier Make. The pairs in tags_ stay.
        context_ = EncoderContext{};
        if (bindStream) context_.createStreamOnFile = FakeCreateStreamOnFile;
        if (bindContent) context_.createStdContent = FakeCreateStdContent;
    }
    void Set(const char* name, const wchar_t* value) { tags_.Set(name, value); }
    HRESULT WriteTags(const std::wstring& destination = kDestination) const {
        return HandOverTags(context_, destination, tagType_, tags_);
    }
    // In the order of the calls, with repeats, so two hand-overs in one test show up one after the
    // other.
    std::vector<std::string> NamesHandedOver() const {
        std::vector<std::string> names;
        for (const auto& f : g.fields) names.push_back(f.first);
        return names;
    }

    EncoderContext context_;
    int tagType_ = 0;
    TagMap tags_;
};

TEST_F(HandOver, GoesFromTheLastPairToTheFirstWithTheirValues) {
    Make(9);
    Set("Title", L"T");
    // Characters outside most ANSI code pages, so a detour through narrow text would show.
    Set("Artist", L"\u4E2D\u6587");
    Set("Album", L"A");
    EXPECT_EQ(S_OK, WriteTags());
    using Field = std::pair<std::string, std::wstring>;
    EXPECT_EQ((std::vector<Field>{{"Album", L"A"}, {"Artist", L"\u4E2D\u6587"}, {"Title", L"T"}}), g.fields);
}

TEST_F(HandOver, OpensTheDestinationForReadingAndWritingAndPassesTheStream) {
    Make(1);
    Set("Title", L"T");
    EXPECT_EQ(S_OK, WriteTags());
    EXPECT_EQ(1, g.streamCalls);
    EXPECT_EQ(std::wstring(kDestination), g.path);
    EXPECT_EQ(0x22u, g.mode);
    EXPECT_EQ(g.stream, g.streamGiven);
    EXPECT_TRUE(g.contentWasNullBefore) << "the content place must be null before the call";
    EXPECT_TRUE(g.reservedWasZero) << "the 8-byte block must be zeroed";
    // Two are the fixture's reference and the hand-over's. Had the stream been released first, the
    // destructor would have counted 1.
    EXPECT_EQ(2u, g.streamRefsWhenContentDied) << "the content object must go before the stream";
}

TEST_F(HandOver, LeavesTheMapAsItWas) {
    Make(4);
    Set("Title", L"T");
    Set("Artist", L"A");
    EXPECT_EQ(S_OK, WriteTags());
    // The second call would hand over nothing if the first had emptied the map.
    EXPECT_EQ(S_OK, WriteTags());
    EXPECT_EQ((std::vector<std::string>{"Artist", "Title", "Artist", "Title"}), NamesHandedOver());
    EXPECT_EQ(2u, tags_.Count());
}

TEST_F(HandOver, WithNoPairsStillMakesTheContentObject) {
    Make(8);
    EXPECT_EQ(S_OK, WriteTags());
    // The creation doesn't depend on there being pairs; only the SetField calls drop out.
    EXPECT_EQ(1, g.contentCalls);
    EXPECT_TRUE(g.fields.empty());
}

class TagTypes : public HandOver, public ::testing::WithParamInterface<int> {};

TEST_P(TagTypes, ArePassedUnchanged) {
    Make(GetParam());
    Set("Title", L"T");
    EXPECT_EQ(S_OK, WriteTags());
    // g.tagType starts at -1, which none of the values equals, so a call that never happened can't
    // pass.
    EXPECT_EQ(GetParam(), g.tagType);
}

// 2 and -17 are not offered by the dialog, but a preset file may hold them; they are not ours to
// judge. Only the native bit is the add-in's own.
INSTANTIATE_TEST_SUITE_P(Values, TagTypes, ::testing::Values(1, 4, 5, 8, 9, 2, -1 & ~tag_type::Native));

struct NativeBit {
    const char* what;
    // GoogleTest finds this function and prints the case's description instead of the raw bytes of
    // the struct.
    friend void PrintTo(const NativeBit& c, std::ostream* os) { *os << c.what; }
    int tagType;
    // Serves as the expected number of CreateStdContent calls too, as both functions are called or
    // neither is.
    int streamCalls;   // CreateStreamOnFile
    LONG handedOver;   // the tag type CreateStdContent gets, when it is called
};

class WithTheNativeBit : public HandOver, public ::testing::WithParamInterface<NativeBit> {};

// The destination does not exist, so the native tags cannot be written: S_FALSE, whatever the host's
// writer does with its kinds.
TEST_P(WithTheNativeBit, TheHostGetsTheOtherBitsAndNeverThatOne) {
    const NativeBit& c = GetParam();
    Make(c.tagType);
    Set("Title", L"T");
    EXPECT_EQ(S_FALSE, WriteTags(L"C:\\no such folder\\01 Intro.flac")) << c.what;
    EXPECT_EQ(c.streamCalls, g.streamCalls) << c.what;
    EXPECT_EQ(c.streamCalls, g.contentCalls) << c.what;
    // With the native bit alone the fake never runs, so there is no tag type or field to compare.
    if (c.streamCalls) {
        EXPECT_EQ(c.handedOver, g.tagType) << c.what;
        // The failing native step doesn't keep the pair from the host's writer, although the
        // result is S_FALSE.
        EXPECT_EQ((std::vector<std::string>{"Title"}), NamesHandedOver()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithTheNativeBit,
    ::testing::Values(NativeBit{"native alone: the host's writer is not asked", tag_type::Native, 0, 0},
                      NativeBit{"native and ID3v1", tag_type::Native | tag_type::Id3v1, 1, tag_type::Id3v1},
                      NativeBit{"native and APEv2", tag_type::Native | tag_type::Ape, 1, tag_type::Ape},
                      NativeBit{"every bit", -1, 1, -1 & ~tag_type::Native}));

TEST_F(HandOver, TheNativeTagsNeedNoHostFunctions) {
    // Neither function is bound. The second half shows that this alone is no failure: with an
    // empty map the same tag type gives S_OK.
    Make(tag_type::Native, false, false);
    Set("Title", L"T");
    EXPECT_EQ(S_FALSE, WriteTags(L"C:\\no such folder\\01 Intro.flac")) << "the native tags' own failure";
    Make(tag_type::Native, false, false);
    // Calls HandOverTags directly with a fresh map because tags_ still holds the title.
    EXPECT_EQ(S_OK, HandOverTags(context_, L"C:\\no such folder\\01 Intro.flac", tag_type::Native, TagMap()))
        << "no pairs: nothing to write, nothing opened";
    EXPECT_EQ(0, g.streamCalls);
}

// S_FALSE tells the host nothing of why: the native step says it in one report, and only when it
// failed.
TEST_F(HandOver, NativeTagsThatCannotBeWrittenSayWhyInOneReport) {
    const std::wstring missing = L"C:\\no such folder\\01 Intro.flac";
    Make(tag_type::Native);
    {
        // The block ends this capture before the next begins, so each sees only its own call.
        const DebugOutputCapture report(kAddInReportPrefix);
        // The path is just as unusable here as below; without pairs it isn't tried, and no report
        // is made.
        EXPECT_EQ(S_OK, WriteTags(missing)) << "no pairs, nothing to write";
        EXPECT_EQ("", Narrow(report.Text()));
    }
    Set("Title", L"T");
    const DebugOutputCapture report(kAddInReportPrefix);
    EXPECT_EQ(S_FALSE, WriteTags(missing));
    // The reason is fetched from the system so that the test holds in any Windows language. It is
    // the missing folder's error, and there is no format line because no file was read.
    EXPECT_EQ(Narrow(L"zup_clienc: the tags could not be written into \"C:\\no such folder\\01 Intro.flac\": the file "
                     L"cannot be opened for writing: " + SystemErrorReason(ERROR_PATH_NOT_FOUND) +
                     L".\n  the file is as the encoder wrote it: the track's audio, without these tags\n"),
              Narrow(report.Text()));
}

TEST_F(HandOver, TagTypeZeroWritesNothing) {
    // Both functions are bound and there is a pair, so the zero alone can be what prevents the
    // calls.
    Make(0);
    Set("Title", L"T");
    EXPECT_EQ(S_OK, WriteTags());
    EXPECT_EQ(0, g.streamCalls);
    EXPECT_EQ(0, g.contentCalls);
}

struct Binding {
    const char* what;
    friend void PrintTo(const Binding& c, std::ostream* os) { *os << c.what; }
    bool stream;
    bool content;
};

class Unbound : public HandOver, public ::testing::WithParamInterface<Binding> {};

TEST_P(Unbound, FunctionsGiveFalseAndWriteNothing) {
    // One function is of no use without the other, so both are checked before either is called:
    // with only CreateStreamOnFile bound, the stream count must still be 0.
    Make(5, GetParam().stream, GetParam().content);
    Set("Title", L"T");
    EXPECT_EQ(S_FALSE, WriteTags()) << GetParam().what;
    EXPECT_EQ(0, g.streamCalls) << GetParam().what;
    EXPECT_EQ(0, g.contentCalls) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Unbound,
                         ::testing::Values(Binding{"neither function", false, false},
                                           Binding{"only CreateStreamOnFile", true, false},
                                           Binding{"only CreateStdContent", false, true}));

struct OpenFailure {
    const char* what;
    friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.what; }
    HRESULT streamResult;
    bool storeStream;
    HRESULT contentResult;
    bool storeContent;
    // 0 when opening the stream already fails, even if a stream came back; 1 when the hand-over
    // got as far as the content object.
    int contentCalls;
};

class FailedOpen : public HandOver, public ::testing::WithParamInterface<OpenFailure> {};

// TearDown checks that whatever came back was released.
TEST_P(FailedOpen, GivesFalseAndReleasesWhatCameBack) {
    const OpenFailure& c = GetParam();
    // These answers must be in place before WriteTags, and can be set only now because SetUp has
    // reset g.
    g.streamResult = c.streamResult;
    g.storeStreamOnFailure = c.storeStream;
    g.contentResult = c.contentResult;
    g.storeContentOnFailure = c.storeContent;
    Make(1);
    Set("Title", L"T");
    EXPECT_EQ(S_FALSE, WriteTags()) << c.what;
    EXPECT_EQ(c.contentCalls, g.contentCalls) << c.what;
    // A content object that comes back with a failure is only released, never given a field.
    EXPECT_TRUE(g.fields.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOpen,
    ::testing::Values(
        OpenFailure{"the file cannot be opened", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false, S_OK, false, 0},
        OpenFailure{"the open fails but hands out a stream", E_ACCESSDENIED, true, S_OK, false, 0},
        OpenFailure{"the content object cannot be made", S_OK, false, E_INVALIDARG, false, 1},
        OpenFailure{"the content object fails but comes back", S_OK, false, E_FAIL, true, 1}));

TEST_F(HandOver, ASucceedingCreationWithoutAContentObjectHandsNothingOver) {
    // contentResult stays S_OK, so success alone doesn't prove there is an object to call. Unlike
    // a failed creation, this gives S_OK.
    g.storeNoContent = true;
    Make(1);
    Set("Title", L"T");
    EXPECT_EQ(S_OK, WriteTags());
    EXPECT_TRUE(g.fields.empty());
}

// An instance that was never opened has an empty destination; the writer is the one to refuse it.
TEST_F(HandOver, AnEmptyDestinationIsPassedOnAsItIs) {
    Make(1);
    // The refusal comes from the stream function, so the one call and the empty path show that the
    // hand-over makes no check of its own.
    g.streamResult = STG_E_FILENOTFOUND;
    EXPECT_EQ(S_FALSE, WriteTags(L""));
    EXPECT_EQ(1, g.streamCalls);
    EXPECT_EQ(std::wstring(), g.path);
}

struct FieldResults {
    const char* what;
    friend void PrintTo(const FieldResults& c, std::ostream* os) { *os << c.what; }
    std::vector<HRESULT> results;  // for the fields Album, Artist, Title in that order
    // Includes the field whose call failed, as the fake records before it answers.
    std::vector<std::string> handedOver;
};

class SetFieldResults : public HandOver, public ::testing::WithParamInterface<FieldResults> {};

// E_NOTIMPL and E_FAIL end the loop, other failures cost only their own pair. With {S_OK, E_FAIL},
// Album is taken, Artist is refused and Title is never offered. None of this changes the result,
// which is S_OK in every row.
TEST_P(SetFieldResults, StopOrSkip) {
    const FieldResults& c = GetParam();
    // May be shorter than the three pairs: in the {S_FALSE, 2} row the third call, for Title, is
    // answered with S_OK.
    g.fieldResults = c.results;
    Make(9);
    Set("Title", L"T");
    Set("Artist", L"A");
    Set("Album", L"B");
    EXPECT_EQ(S_OK, WriteTags()) << c.what;
    EXPECT_EQ(c.handedOver, NamesHandedOver()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetFieldResults,
    ::testing::Values(
        FieldResults{"E_NOTIMPL on the first stops at once", {E_NOTIMPL}, {"Album"}},
        FieldResults{"E_FAIL on the second stops there", {S_OK, E_FAIL}, {"Album", "Artist"}},
        FieldResults{"other failures only skip their pair",
                     {E_INVALIDARG, E_OUTOFMEMORY, E_ACCESSDENIED},
                     {"Album", "Artist", "Title"}},
        FieldResults{"success codes other than S_OK go on", {S_FALSE, 2}, {"Album", "Artist", "Title"}},
        FieldResults{"E_FAIL on the last pair", {S_OK, E_INVALIDARG, E_FAIL}, {"Album", "Artist", "Title"}}));

}  // namespace
