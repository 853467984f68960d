// The file streams of the tagging library stand-in: the two modes the add-in uses, the IStream
// operations, and the timed read.
#include "TestPaths.h"
#include "common/ComPtr.h"
#include "zupctrl.h"

#include <gtest/gtest.h>

using namespace zup;
using namespace zup::test;

namespace {

// Loads the built zupctrl.dll, takes its stream factory by export name and checks the IStream it
// returns against the file on disk. SetUp loads the library and finds the export, the tests open
// their streams through Open, and TearDown unloads the library. The streams are locals of the test
// bodies, so they are released before the unload; one kept in a fixture member would outlive the
// code that its Release calls. The other helpers look at a stream or its file from outside:
// position, content, and what a second handle may do.
class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        library_ = ::LoadLibraryW(BuiltFile(L"zupctrl.dll").c_str());
        ASSERT_NE(library_, nullptr);
        create_ = reinterpret_cast<CreateStreamOnFileFn>(
            reinterpret_cast<void*>(::GetProcAddress(library_, kCreateStreamOnFileName)));
        ASSERT_NE(create_, nullptr);
    }
    void TearDown() override { ::FreeLibrary(library_); }

    // A mismatch is recorded without stopping the test, and a failed open gives back an empty
    // pointer, so callers assert on the pointer before they use it.
    ComPtr<IStream> Open(const std::wstring& path, DWORD mode, HRESULT expected = S_OK) {
        ComPtr<IStream> s;
        EXPECT_EQ(create_(path.c_str(), mode, s.Receive()), expected) << "mode 0x" << std::hex << mode;
        return s;
    }
    // A seek by zero from the current position moves nothing and reports where the stream stands.
    static ULONGLONG Position(IStream& s) {
        ULARGE_INTEGER at{};
        EXPECT_EQ(s.Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
        return at.QuadPart;
    }
    // Starts at the current position, not at the beginning, so callers seek first. A failed read
    // ends the loop just as the end of the stream does.
    static std::string ReadAll(IStream& s) {
        std::string out;
        char buffer[100];
        ULONG got = 0;
        while (SUCCEEDED(s.Read(buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
        return out;
    }
    // This handle shares both reading and writing, so it does not itself object to the stream's
    // open handle; a refusal comes from what the stream's handle shares. A missing file also gives
    // false.
    static bool OthersCanWrite(const std::wstring& path) {
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    }
    // An empty file counts as unreadable here, so ask only after something has been written.
    static bool OthersCanRead(const std::wstring& path) { return !ReadFileBytes(path).empty(); }

    TempDir dir_{L"stream"};
    HMODULE library_ = nullptr;
    CreateStreamOnFileFn create_ = nullptr;
};

TEST_F(FileStreamTest, CreateReplacesTheFileWithAnEmptyOneThatOthersMayReadButNotWrite) {
    const std::wstring path = dir_ / L"Zo\u00eb \u4e2d.wav";
    ASSERT_TRUE(WriteFileBytes(path, "old content"));
    ComPtr<IStream> s = Open(path, kStreamCreateReadWrite);
    ASSERT_TRUE(s);
    EXPECT_EQ(Position(*s.Get()), 0u);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 0u) << "an old file is replaced";
    EXPECT_EQ(stat.pwcsName, nullptr);

    ULONG put = 0;
    ASSERT_EQ(s->Write("hello world", 11, &put), S_OK);
    EXPECT_EQ(put, 11u);
    EXPECT_FALSE(OthersCanWrite(path));
    EXPECT_TRUE(OthersCanRead(path));
    LARGE_INTEGER to{};
    to.QuadPart = 6;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    // Overwrites bytes 6 to 10 in place: the length stays 11 and "world" becomes "WORLD".
    ASSERT_EQ(s->Write("WORLD", 5, &put), S_OK);
    to.QuadPart = 0;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadAll(*s.Get()), "hello WORLD");
    // Without STATFLAG_NONAME the callee allocates the name, and the caller must free it with
    // CoTaskMemFree.
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(std::wstring(stat.pwcsName), path);
    ::CoTaskMemFree(stat.pwcsName);
    s.Reset();
    EXPECT_EQ(ReadFileBytes(path), "hello WORLD");
    EXPECT_TRUE(OthersCanWrite(path)) << "the file is closed with the last reference";
}

TEST_F(FileStreamTest, OpenKeepsAnExistingFileAndRefusesAMissingOne) {
    const std::wstring path = dir_ / L"tagged.mp3";
    ASSERT_TRUE(WriteFileBytes(path, "0123456789"));
    ComPtr<IStream> s = Open(path, kStreamOpenReadWrite);
    ASSERT_TRUE(s);
    EXPECT_EQ(Position(*s.Get()), 0u);
    EXPECT_FALSE(OthersCanWrite(path));
    LARGE_INTEGER back{};
    back.QuadPart = -3;
    ULARGE_INTEGER at{};
    // Three back from the end of ten bytes is offset 7, which leaves "789" to read.
    ASSERT_EQ(s->Seek(back, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 7u);
    EXPECT_EQ(ReadAll(*s.Get()), "789");
    ULARGE_INTEGER size{};
    size.QuadPart = 4;
    // The stream stands at offset 10 after the reads, so this also cuts the file to a size below
    // the current position.
    ASSERT_EQ(s->SetSize(size), S_OK);
    s.Reset();
    EXPECT_EQ(ReadFileBytes(path), "0123");

    ComPtr<IStream> missing = Open(dir_ / L"missing.mp3", kStreamOpenReadWrite, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(FileExists(dir_ / L"missing.mp3"));
}

TEST_F(FileStreamTest, RefusesModesItDoesNotOffer) {
    for (DWORD mode : {0x1000u /* create, read only */, 0x10000u /* transacted */, 0x04000000u /* delete on release */}) {
        ComPtr<IStream> s = Open(dir_ / L"x.bin", mode, STG_E_INVALIDFLAG);
        EXPECT_FALSE(s);
    }
}

TEST_F(FileStreamTest, TimedReadReadsAndGivesUpOnTheAbortEvent) {
    const std::wstring path = dir_ / L"t.wav";
    ASSERT_TRUE(WriteFileBytes(path, "abcdefgh"));
    ComPtr<IStream> s = Open(path, kStreamOpenReadWrite);
    ComPtr<ITimedReadStream> timed = s.As<ITimedReadStream>(IID_ITimedReadStream);
    ASSERT_TRUE(timed) << "the stream offers ITimedReadStream";
    const HANDLE abort = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[8] = {};
    ULONG got = 0;
    EXPECT_EQ(timed->TimedRead(buffer, 5, &got, abort, 60000), S_OK);
    EXPECT_EQ(std::string(buffer, got), "abcde");
    ::SetEvent(abort);
    // A value no read here could give, so the zero below shows that the aborted call wrote the
    // count itself.
    got = 99;
    EXPECT_EQ(timed->TimedRead(buffer, 3, &got, abort, 60000), E_ABORT);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(Position(*s.Get()), 5u) << "an aborted read does not move the stream";
    ::ResetEvent(abort);
    // The aborted read left the stream at 5 of 8 bytes, so asking for eight yields three and still
    // succeeds.
    EXPECT_EQ(timed->TimedRead(buffer, 8, &got, abort, 60000), S_OK);
    EXPECT_EQ(std::string(buffer, got), "fgh") << "a read at the end returns what is there";
    // The abort event is optional, and a read right at the end succeeds with a count of zero.
    EXPECT_EQ(timed->TimedRead(buffer, 8, &got, nullptr, 60000), S_OK);
    EXPECT_EQ(got, 0u);
    ::CloseHandle(abort);
}

}  // namespace
