// The native tags of a file past 2 GiB, where 32-bit offsets would wrap: an MP3 made of lame's
// frames over and over gets its ID3v2.4 tag in front, and every byte behind the tag is the file's.
#include "tags/NativeTags.h"

#include "RunTestSupport.h"
#include "TestPaths.h"
#include "WavBytes.h"

#include <taglib/fileref.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace zup;

namespace {

// That makes 2,214,592,512 bytes, above the 2,147,483,647 that a signed 32-bit offset can hold.
constexpr std::uint64_t kBeyond = (2ull << 30) + (64ull << 20);  // 2 GiB and 64 MiB

// A failed query gives 0, which the size check after the writing turns into a test failure.
std::uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST(LargeFile, AnMp3PastTwoGibGetsItsTagAndKeepsEveryByte) {
    zup::test::TempDir dir(L"large");
    // Ten seconds of a tone, encoded by lame.
    std::string pcm;
    for (int i = 0; i < 441000; ++i) pcm += zup::test::Le16(static_cast<unsigned>((i * 37) % 20000)) + zup::test::Le16(0);
    const std::string format = zup::test::Le16(1) + zup::test::Le16(2) + zup::test::Le32(44100) + zup::test::Le32(176400) +
                               zup::test::Le16(4) + zup::test::Le16(16);
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"tone.wav", zup::test::RiffWave(zup::test::WavChunk("fmt ", format) +
                                                                              zup::test::WavChunk("data", pcm))));
    const std::wstring lame = zup::test::EncoderPath(L"lame.exe");
    ASSERT_FALSE(lame.empty()) << "ZUP_ENCODERS names the folder of lame.exe";
    ASSERT_EQ(0, zup::test::RunProgram(zup::test::Quoted(lame) + L" --quiet -b 320 " + zup::test::Quoted(dir / L"tone.wav") +
                                      L" " + zup::test::Quoted(dir / L"tone.mp3")));
    const std::string unit = zup::test::ReadFileBytes(dir / L"tone.mp3");
    // An empty unit would also keep the loop that fills the block from ever ending.
    ASSERT_GT(unit.size(), 100000u);

    const std::wstring big = dir / L"big.mp3";
    {
        // Share mode 0 shuts out every other open, so the inner scope destroys this handle before
        // the writer needs the file.
        FileHandle out(::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(out);
        // The block holds whole units only, so byte k of the big file is byte k % unit.size() of
        // the unit, across the joins between writes too.
        std::string block;
        while (block.size() < (32u << 20)) block += unit;
        // Whole blocks are written, so the file may pass kBeyond by up to a block; the size is
        // therefore measured afterwards.
        for (std::uint64_t written = 0; written < kBeyond; written += block.size()) {
            DWORD n = 0;
            ASSERT_TRUE(::WriteFile(out.Get(), block.data(), static_cast<DWORD>(block.size()), &n, nullptr) && n == block.size());
        }
    }
    const std::uint64_t size = SizeOf(big);
    ASSERT_GE(size, kBeyond);

    const tags::NativeTagResult result = tags::WriteNativeTags(big, {{L"Title", L"Past 2 GiB \U0001F4BE"}}, 0);
    ASSERT_EQ(tags::NativeTagStatus::Written, result.status) << Narrow(result.why);
    EXPECT_EQ(tags::Container::Mp3, result.container);
    EXPECT_FALSE(zup::test::FileExists(big + tags::kTaggingSuffix));

    // The tag's size from its header, then the file's bytes, block for block.
    FileHandle in(::CreateFileW(big.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in);
    char header[10];
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(in.Get(), header, 10, &n, nullptr) && n == 10);
    ASSERT_EQ(std::string("ID3\x04", 4), std::string(header, 4));
    std::uint64_t tag = 10;
    // The size is four bytes of 7 bits each and leaves out the 10-byte header: 00 00 02 01 gives 2
    // * 128 + 1 = 257, and the audio starts at 267.
    for (int i = 6; i < 10; ++i) tag += static_cast<std::uint64_t>(header[i] & 0x7F) << (7 * (9 - i));
    EXPECT_EQ(size + tag, SizeOf(big)) << "the tag in front, nothing else added";
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(tag);
    ASSERT_TRUE(::SetFilePointerEx(in.Get(), at, nullptr, FILE_BEGIN));
    // A multiple of the unit, so that a full read ends on a unit boundary and the next comparison
    // starts at the unit's first byte again.
    std::string chunk(unit.size() * 64, '\0');
    std::uint64_t offset = 0;
    while (offset < size) {
        ASSERT_TRUE(::ReadFile(in.Get(), &chunk[0], static_cast<DWORD>(chunk.size()), &n, nullptr));
        // A read of 0 bytes is the end of the file; without this check the loop would never end.
        ASSERT_GT(n, 0u) << "the file ends at " << offset << " of " << size;
        for (std::size_t i = 0; i < n; i += unit.size()) {
            const std::size_t length = std::min<std::size_t>(unit.size(), n - i);
            ASSERT_EQ(0, chunk.compare(i, length, unit, 0, length)) << "the audio differs at byte " << offset + i;
        }
        offset += n;
    }
    // This handle shares reading only, so it would refuse an open that asks for write access.
    in.Close();
    const TagLib::FileRef reread(big.c_str());
    ASSERT_FALSE(reread.isNull());
    EXPECT_EQ(TagLib::String(L"Past 2 GiB \U0001F4BE"), reread.tag()->title());
}

}  // namespace
