// The edit stream against a plain model of the same edits: a string that every operation is also
// applied to. Random operations, seeded, over a file larger than the stream's read window.
#include "tags/EditStream.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

using namespace zup;

namespace {

using zup::test::TempDir;

// Content and operations draw from the same generator, so a seed replays a whole run. Adding or
// reordering a draw changes everything after it.
std::string RandomBytes(std::size_t size, std::mt19937& random) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

// By default others may read the file but not write to it while the handle is open. The test that
// shrinks the file has to allow writing as well.
FileHandle OpenForReading(const std::wstring& path, DWORD share = FILE_SHARE_READ) {
    return FileHandle(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Both conversions pass the length explicitly, because random data holds zero bytes.
TagLib::ByteVector Bytes(const std::string& s) { return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size())); }
std::string String(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

// The model of a file under edits, with the semantics of a file: writing beyond the end fills with zeros.
struct Model {
    std::string bytes;
    std::uint64_t position = 0;

    // Only ever grows the content. A smaller offset leaves it alone.
    void FillTo(std::uint64_t offset) {
        if (offset > bytes.size()) bytes.resize(static_cast<std::size_t>(offset), '\0');
    }
    // Moves on by what was actually read. At or beyond the end it returns nothing and the position
    // stays where it is.
    std::string Read(std::size_t length) {
        if (position >= bytes.size()) return {};
        const std::string out = bytes.substr(static_cast<std::size_t>(position), length);
        position += out.size();
        return out;
    }
    // Overwrites what is there and appends the rest: with 10 bytes and position 8, writing 5
    // replaces 2 and leaves 13 bytes, with the position at 13. From position 12 it would first add
    // 2 zeros.
    void Write(const std::string& data) {
        FillTo(position);
        const auto at = static_cast<std::size_t>(position);
        bytes.replace(at, std::min(data.size(), bytes.size() - at), data);
        position += data.size();
    }
    // Puts the data in place of `replace` bytes, or of as many as are left. The position ends up
    // behind the new data, wherever it was before.
    void Insert(const std::string& data, std::uint64_t start, std::size_t replace) {
        FillTo(start);
        const auto at = static_cast<std::size_t>(start);
        bytes.replace(at, std::min(replace, bytes.size() - at), data);
        position = start + data.size();
    }
    // A start beyond the end removes nothing, yet the position still moves there.
    void Remove(std::uint64_t start, std::size_t length) {
        const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(start, bytes.size()));
        bytes.erase(at, std::min(length, bytes.size() - at));
        position = start;
    }
    // Works in both directions, filling with zeros when the length is larger, and leaves the
    // position alone even if it is then beyond the end.
    void Truncate(std::uint64_t length) {
        if (length < bytes.size()) bytes.resize(static_cast<std::size_t>(length));
        else FillTo(length);
    }
};

class EditStreamModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(EditStreamModel, ReadsAndWritesWhatTheModelHolds) {
    std::mt19937 random(GetParam());
    TempDir dir(L"edit");
    const std::string original = RandomBytes(3u << 20, random);  // three of its read windows
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"file", original));
    tags::EditStream stream(OpenForReading(dir / L"file"), dir / L"file");
    Model model{original};

    for (int step = 0; step < 400; ++step) {
        const auto size = static_cast<std::uint64_t>(model.bytes.size());
        const std::uint64_t at = random() % (size + 2000);  // now and then beyond the end
        // One length in four goes up to 3 MiB, to cross the stream's read windows. The others stay
        // below 300 bytes.
        const std::size_t length = random() % 4 == 0 ? random() % (3u << 20) : random() % 300;
        const std::string what = "seed " + std::to_string(GetParam()) + ", step " + std::to_string(step);
        switch (random() % 7) {
        case 0:
        case 1:
            stream.seek(static_cast<TagLib::offset_t>(at));
            model.position = at;
            ASSERT_EQ(model.Read(length), String(stream.readBlock(length))) << what << ": read";
            break;
        case 2: {
            const std::string data = RandomBytes(length % 5000, random);
            stream.seek(static_cast<TagLib::offset_t>(at));
            model.position = at;
            stream.writeBlock(Bytes(data));
            model.Write(data);
            break;
        }
        case 3: {
            const std::string data = RandomBytes(random() % 3000, random);
            // Capped, as the removal below is, so that 400 steps do not eat up the file. The size
            // check after the loop relies on this.
            const std::size_t replace = length % 50000;
            stream.insert(Bytes(data), static_cast<TagLib::offset_t>(at), replace);
            model.Insert(data, at, replace);
            break;
        }
        case 4:
            stream.removeBlock(static_cast<TagLib::offset_t>(at), length % 50000);
            model.Remove(at, length % 50000);
            break;
        case 5: {
            // Between 2000 bytes shorter and 999 longer. The sum is signed and cut off at 0,
            // because a file below 2000 bytes could otherwise give a negative length.
            const std::uint64_t to = std::max<std::int64_t>(0, static_cast<std::int64_t>(size) + static_cast<int>(random() % 3000) - 2000);
            stream.truncate(static_cast<TagLib::offset_t>(to));
            model.Truncate(to);
            break;
        }
        case 6: {
            // Relative seeks; one before the start leaves the position where it was.
            const std::uint64_t back = random() % (model.bytes.size() + 1);
            // With 100 bytes and back at 30, the position becomes 70. The next seek asks for 71
            // bytes back, which would be -1, so the position has to stay 70.
            stream.seek(-static_cast<TagLib::offset_t>(back), TagLib::IOStream::End);
            model.position = model.bytes.size() - back;
            ASSERT_EQ(model.position, static_cast<std::uint64_t>(stream.tell())) << what << ": from the end";
            stream.seek(-static_cast<TagLib::offset_t>(model.position + 1), TagLib::IOStream::Current);
            ASSERT_EQ(model.position, static_cast<std::uint64_t>(stream.tell())) << what << ": before the start";
            break;
        }
        }
        // Length and position are compared after every step, so a mismatch is reported at the
        // operation that caused it. Content is compared by the read steps and once at the end.
        ASSERT_EQ(model.bytes.size(), static_cast<std::uint64_t>(stream.length())) << what;
        ASSERT_EQ(model.position, static_cast<std::uint64_t>(stream.tell())) << what;
    }
    ASSERT_GT(model.bytes.size(), 1u << 20) << "the edits left much of the file to compare";
    stream.seek(0);
    // Asks for 10 bytes more than there are, so the read also has to stop at the end.
    EXPECT_EQ(model.bytes, String(stream.readBlock(model.bytes.size() + 10))) << "the whole content";
    EXPECT_TRUE(stream.Edited());
    EXPECT_FALSE(stream.Failed());

    FileHandle out(::CreateFileW((dir / L"out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(stream.WriteTo(out.Get()));
    // The output was opened without sharing, so it has to be closed before it can be read back.
    // The stream's own file is closed only after WriteTo has finished with it.
    out.Close();
    stream.CloseFile();
    EXPECT_EQ(model.bytes, zup::test::ReadFileBytes(dir / L"out")) << "what WriteTo wrote";
    EXPECT_EQ(original, zup::test::ReadFileBytes(dir / L"file")) << "the file itself is never written";
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditStreamModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// Many small edits front to back, as TagLib's renumbering of Ogg pages makes them: every one lands
// where it should.
TEST(EditStream, TakesManySmallWritesFrontToBack) {
    TempDir dir(L"edit");
    std::mt19937 random(7);
    std::string model = RandomBytes(2u << 20, random);
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"file", model));
    tags::EditStream stream(OpenForReading(dir / L"file"), dir / L"file");
    // Eight bytes replace four, so from here on every offset in the stream lies 4 bytes further on
    // than the same content in the file.
    stream.insert(Bytes("new head"), 0, 4);
    model.replace(0, 4, "new head");
    // Makes 512 writes of 8 bytes, one every 4096 bytes. All lie inside the content, so its length
    // no longer changes.
    for (std::size_t at = 100; at + 8 < model.size(); at += 4096) {
        stream.seek(static_cast<TagLib::offset_t>(at));
        stream.writeBlock(Bytes("12345678"));
        model.replace(at, 8, "12345678");
    }
    FileHandle out(::CreateFileW((dir / L"out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(stream.WriteTo(out.Get()));
    out.Close();
    EXPECT_EQ(model, zup::test::ReadFileBytes(dir / L"out"));
}

// A write that fails on its `failOn`th call (counted from 1), or that writes only half.
int g_writes = 0;
int g_failOn = 0;
bool g_short = false;
BOOL WINAPI FailingWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    // Every call from the failing one on fails, not just that one: with g_failOn at 2, the first
    // call writes normally and the second and later ones do not.
    if (++g_writes < g_failOn) return ::WriteFile(file, bytes, count, written, overlapped);
    // Reports success with half the count, so only a caller that compares the written count with
    // what it asked for notices.
    if (g_short) return ::WriteFile(file, bytes, count / 2, written, overlapped);
    ::SetLastError(ERROR_DISK_FULL);
    *written = 0;
    return FALSE;
}

struct WriteFailure {
    const char* what;
    int failOn;
    bool shortWrite;
    friend void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.what; }
};

class FailedWrites : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(FailedWrites, AreReported) {
    const WriteFailure& c = GetParam();
    TempDir dir(L"edit");
    std::mt19937 random(3);
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"file", RandomBytes(5u << 19, random)));  // 2.5 MiB
    tags::EditStream stream(OpenForReading(dir / L"file"), dir / L"file");
    stream.insert(Bytes("tag"), 0, 0);
    FileHandle out(::CreateFileW((dir / L"out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // The counter is global and keeps its value from the case before, so it has to be reset for
    // the calls to be counted from 1 again.
    g_writes = 0;
    g_failOn = c.failOn;
    g_short = c.shortWrite;
    EXPECT_FALSE(stream.WriteTo(out.Get(), FailingWrite)) << c.what;
}

// The case that fails on call 3 needs WriteTo to make at least three writes for the 2.5 MiB file
// and its inserted tag. With a smaller file or larger blocks the failure would never be reached
// and the expectation would not hold.
INSTANTIATE_TEST_SUITE_P(Cases, FailedWrites,
                         ::testing::Values(WriteFailure{"the first write fails", 1, false},
                                           WriteFailure{"the second write fails", 2, false},
                                           WriteFailure{"the last write fails", 3, false},
                                           WriteFailure{"a write falls short", 2, true}));

TEST(EditStream, AFileThatShrinksUnderneathIsAFailure) {
    TempDir dir(L"edit");
    std::mt19937 random(5);
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"file", RandomBytes(100000, random)));
    tags::EditStream stream(OpenForReading(dir / L"file", FILE_SHARE_READ | FILE_SHARE_WRITE), dir / L"file");
    {
        // This handle opens only because the stream's handle shares writing and this one in turn
        // shares reading. The block closes it before the stream reads.
        FileHandle other(::CreateFileW((dir / L"file").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
        ASSERT_TRUE(other);
        LARGE_INTEGER half;
        half.QuadPart = 50000;
        ASSERT_TRUE(::SetFilePointerEx(other.Get(), half, nullptr, FILE_BEGIN) && ::SetEndOfFile(other.Get()));
    }
    // The file was 100000 bytes long when the stream opened it and now ends at 50000, so at most
    // 10000 of the 20000 bytes asked for exist.
    stream.seek(40000);
    EXPECT_LT(stream.readBlock(20000).size(), 20000u) << "no more than the file holds";
    EXPECT_TRUE(stream.Failed());
    FileHandle out(::CreateFileW((dir / L"out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // The failure sticks: after the short read, WriteTo reports false too, so incomplete content
    // is not taken for a finished file.
    EXPECT_FALSE(stream.WriteTo(out.Get()));
}

TEST(EditStream, AStreamWithoutAFileReadsNothingAndFails) {
    tags::EditStream stream(FileHandle(), L"nothing");
    // The stream counts as failed from its construction on, before anything is read.
    EXPECT_TRUE(stream.Failed());
    EXPECT_EQ(0, stream.length());
    EXPECT_EQ(0u, stream.readBlock(10).size());
}

}  // namespace
