// The native tags of a file past 2 GiB, where 32-bit offsets would wrap: an MP3 made of lame's
// frames over and over gets its ID3v2.4 tag in front, and every byte behind the tag is the file's.
#include "tags/NativeTags.h"

#include "RunTestSupport.h"
#include "TestPaths.h"
#include "WavBytes.h"

#include <taglib/fileref.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t kBeyond = (2ull << 30) + (64ull << 20);  // 2 GiB and 64 MiB

std::uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST(LargeFile, AnMp3PastTwoGibGetsItsTagAndKeepsEveryByte) {
    zup_test::TempDir dir(L"large");
    // Ten seconds of a tone, encoded by lame.
    std::string pcm;
    for (int i = 0; i < 441000; ++i) pcm += zup_test::Le16(static_cast<unsigned>((i * 37) % 20000)) + zup_test::Le16(0);
    const std::string format = zup_test::Le16(1) + zup_test::Le16(2) + zup_test::Le32(44100) + zup_test::Le32(176400) +
                               zup_test::Le16(4) + zup_test::Le16(16);
    ASSERT_TRUE(zup_test::WriteFileBytes(dir / L"tone.wav", zup_test::RiffWave(zup_test::WavChunk("fmt ", format) +
                                                                              zup_test::WavChunk("data", pcm))));
    const std::wstring lame = zup_test::EncoderPath(L"lame.exe");
    ASSERT_FALSE(lame.empty()) << "ZUP_ENCODERS names the folder of lame.exe";
    ASSERT_EQ(0, zup_test::RunProgram(zup_test::Quoted(lame) + L" --quiet -b 320 " + zup_test::Quoted(dir / L"tone.wav") +
                                      L" " + zup_test::Quoted(dir / L"tone.mp3")));
    const std::string unit = zup_test::ReadFileBytes(dir / L"tone.mp3");
    ASSERT_GT(unit.size(), 100000u);

    const std::wstring big = dir / L"big.mp3";
    {
        FileHandle out(::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(out);
        std::string block;
        while (block.size() < (32u << 20)) block += unit;
        for (std::uint64_t written = 0; written < kBeyond; written += block.size()) {
            DWORD n = 0;
            ASSERT_TRUE(::WriteFile(out.Get(), block.data(), static_cast<DWORD>(block.size()), &n, nullptr) && n == block.size());
        }
    }
    const std::uint64_t size = SizeOf(big);
    ASSERT_GE(size, kBeyond);

    const tags::NativeTagResult result = tags::WriteNativeTags(big, {{L"Title", L"Past 2 GiB \U0001F4BE"}}, 0);
    ASSERT_EQ(tags::NativeTagStatus::Written, result.status) << zup_test::Narrow(result.why);
    EXPECT_EQ(tags::Container::Mp3, result.container);
    EXPECT_FALSE(zup_test::FileExists(big + tags::kTaggingSuffix));

    // The tag's size from its header, then the file's bytes, block for block.
    FileHandle in(::CreateFileW(big.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in);
    char header[10];
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(in.Get(), header, 10, &n, nullptr) && n == 10);
    ASSERT_EQ(std::string("ID3\x04", 4), std::string(header, 4));
    std::uint64_t tag = 10;
    for (int i = 6; i < 10; ++i) tag += static_cast<std::uint64_t>(header[i] & 0x7F) << (7 * (9 - i));
    EXPECT_EQ(size + tag, SizeOf(big)) << "the tag in front, nothing else added";
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(tag);
    ASSERT_TRUE(::SetFilePointerEx(in.Get(), at, nullptr, FILE_BEGIN));
    std::string chunk(unit.size() * 64, '\0');
    std::uint64_t offset = 0;
    while (offset < size) {
        ASSERT_TRUE(::ReadFile(in.Get(), &chunk[0], static_cast<DWORD>(chunk.size()), &n, nullptr));
        ASSERT_GT(n, 0u) << "the file ends at " << offset << " of " << size;
        for (std::size_t i = 0; i < n; i += unit.size()) {
            const std::size_t length = std::min<std::size_t>(unit.size(), n - i);
            ASSERT_EQ(0, chunk.compare(i, length, unit, 0, length)) << "the audio differs at byte " << offset + i;
        }
        offset += n;
    }
    in.Close();
    const TagLib::FileRef reread(big.c_str());
    ASSERT_FALSE(reread.isNull());
    EXPECT_EQ(TagLib::String(L"Past 2 GiB \U0001F4BE"), reread.tag()->title());
}

}  // namespace
