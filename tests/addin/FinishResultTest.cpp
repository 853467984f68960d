// What Finish reports through the built add-in for every way an encoder can end, and when it
// returns. This program is the host: it exports the tagging library's two functions itself, and
// they record every call before passing it on to a renamed copy of zupctrl.dll, so that real tags
// go into real files and the add-in cannot find that library by its own name.
#include "ExportedTagging.h"
#include "LoadedAddIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

using zup::test::FileExists;
using zup::test::ReadFileBytes;

constexpr char kTitle[] = "Finished Track";
constexpr std::size_t kEncoded = 44 + 4000;  // what the short track puts into the pipe or the file
constexpr std::size_t kId3v1 = 128;

class FinishTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tagDir_ = new zup::test::TempDir(L"tagging");
        const std::wstring copy = *tagDir_ / L"tagging.dll";
        ASSERT_TRUE(zup::test::CopyFileTo(zup::test::BuiltFile(L"zupctrl.dll"), copy));
        tagging_ = ::LoadLibraryW(copy.c_str());
        ASSERT_NE(tagging_, nullptr);
        g_exportedTagging.createStream = reinterpret_cast<CreateStreamOnFileFn>(
            reinterpret_cast<void*>(::GetProcAddress(tagging_, kCreateStreamOnFileName)));
        g_exportedTagging.createContent = reinterpret_cast<CreateStdContentFn>(
            reinterpret_cast<void*>(::GetProcAddress(tagging_, kCreateStdContentName)));
        ASSERT_TRUE(g_exportedTagging.createStream && g_exportedTagging.createContent);
    }
    static void TearDownTestSuite() {
        if (tagging_) ::FreeLibrary(tagging_);
        delete tagDir_;
    }
    void SetUp() override {
        ASSERT_EQ(::GetModuleHandleA("zupctrl.dll"), nullptr) << "the add-in must find this program's functions";
        g_exportedTagging.streamCalls.clear();
        g_exportedTagging.contentTagTypes.clear();
    }

    // Whether the tags were handed to the tagging library for `destination`.
    static bool TagsHandedOver(const std::wstring& destination) {
        for (const StreamCall& call : g_exportedTagging.streamCalls) {
            if (call.path == destination && call.mode == 0x22) return !g_exportedTagging.contentTagTypes.empty();
        }
        return false;
    }
    static std::wstring Encoder() { return zup::test::BuiltFile(L"zup_test_encoder.exe"); }

    zup::test::TempDir out_{L"finish"};

private:
    static inline zup::test::TempDir* tagDir_ = nullptr;
    static inline HMODULE tagging_ = nullptr;
};

enum class Ending { Written, WrittenButFailed, NeverWritten, LeftEmpty };

struct EndingCase {
    bool fileMode;
    Ending ending;
    int tagType;
};

std::string Name(const testing::TestParamInfo<EndingCase>& info) {
    static const char* const kEndings[] = {"Written", "WrittenButExit3", "NeverWritten", "LeftEmpty"};
    return std::string(info.param.fileMode ? "File" : "Pipe") + kEndings[static_cast<int>(info.param.ending)] +
           "TagType" + std::to_string(info.param.tagType);
}

void PrintTo(const EndingCase& c, std::ostream* os) { *os << Name(testing::TestParamInfo<EndingCase>(c, 0)); }

class EncoderEnding : public FinishTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(EncoderEnding, OnlyAnEncoderThatExitsWith0AndWritesTheDestinationSucceedsAndGetsTags) {
    const EndingCase& c = GetParam();
    const std::string input = c.fileMode ? "--copy \"%s\" " : "--read-stdin ";
    const std::string elsewhere = QuotedAnsi(out_ / L"received.bin");
    std::string param;
    switch (c.ending) {
    case Ending::Written: param = input + "\"%d\""; break;
    case Ending::WrittenButFailed: param = input + "\"%d\" --exit 3"; break;
    case Ending::NeverWritten: param = input + elsewhere + " --ignore \"%d\""; break;
    case Ending::LeftEmpty: param = input + elsewhere + " --done \"%d\""; break;
    }
    LoadedAddIn loaded(OnePresetFile(Encoder(), param, 16, c.tagType));
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    const std::wstring destination = out_ / L"track.raw";

    const RunResults r = RunShortTrack(*cls.Get(), destination, "Title", Widen(kTitle).c_str());
    ASSERT_EQ(r.start, S_OK);
    const bool good = c.ending == Ending::Written;
    EXPECT_EQ(r.finish, good ? S_OK : E_FAIL);
    EXPECT_EQ(TagsHandedOver(destination), good && c.tagType != 0)
        << "calls of the tagging library: " << g_exportedTagging.streamCalls.size() << " streams, "
        << g_exportedTagging.contentTagTypes.size() << " tag contents";
    if (c.fileMode) {
        EXPECT_FALSE(FileExists(destination + L"_zup_tmp.wav")) << "the temporary file after Finish";
    }
    if (good) {
        EXPECT_EQ(ReadFileBytes(destination).size(), kEncoded + (c.tagType != 0 ? kId3v1 : 0))
            << "what the encoder wrote, and the tags";
    } else {
        EXPECT_FALSE(FileExists(destination)) << "what a failed run wrote at the destination";
    }
}

std::vector<EndingCase> AllEndings() {
    std::vector<EndingCase> cases;
    for (bool fileMode : {false, true}) {
        for (Ending ending : {Ending::Written, Ending::WrittenButFailed, Ending::NeverWritten, Ending::LeftEmpty}) {
            for (int tagType : {0, 1}) cases.push_back({fileMode, ending, tagType});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, EncoderEnding, testing::ValuesIn(AllEndings()), Name);

// An encoder that writes its file only seconds after its input ended, as one does that works on
// the whole track at the end: the tags must go in once it is done, not be refused by its open file.
TEST_F(FinishTest, APipeEncoderStillFinishingIsAwaitedAndItsFileGetsTheTags) {
    const std::wstring done = out_ / L"done";
    LoadedAddIn loaded(OnePresetFile(Encoder(), "--write-late 3000 \"%d\" --done " + QuotedAnsi(done), 16, 1));
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    const std::wstring destination = out_ / L"track.raw";

    const RunResults r = RunShortTrack(*cls.Get(), destination, "Title", Widen(kTitle).c_str());
    EXPECT_TRUE(FileExists(done)) << "Finish returned before the encoder had ended";
    ASSERT_EQ(r.start, S_OK);
    EXPECT_EQ(r.finish, S_OK);
    EXPECT_TRUE(TagsHandedOver(destination));
    const std::string file = ReadFileBytes(destination);
    ASSERT_EQ(file.size(), kEncoded + kId3v1) << "the encoder's output and an ID3v1 tag behind it";
    EXPECT_EQ(file.substr(0, 4), "RIFF") << "the encoder's output comes first";
    EXPECT_EQ(file.substr(kEncoded, 3), "TAG");
    EXPECT_EQ(file.substr(kEncoded + 3, sizeof kTitle - 1), kTitle);
}

}  // namespace
