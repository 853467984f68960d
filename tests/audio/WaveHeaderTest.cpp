#include "audio/WaveHeader.h"

#include "HostSide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace zup_test;

namespace {

std::uint32_t Le32(const StreamingWaveHeader& h, std::size_t at) {
    return h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) | (std::uint32_t{h[at + 3]} << 24);
}

TEST(StreamingWaveHeader, PcmStereo16BitBytes) {
    const StreamingWaveHeader expected = {
        0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x80, 0x57, 0x41, 0x56, 0x45,
        0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
        0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,
        0x64, 0x61, 0x74, 0x61, 0xDC, 0xFF, 0xFF, 0x7F};
    const StreamingWaveHeader actual = BuildStreamingWaveHeader(PcmFormat(2, 44100, 16));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
    }
}

// The declared length is the largest whole number of blocks that keeps the RIFF size at 2 GiB.
TEST(StreamingWaveHeader, DataLengthIsCutToWholeBlocks) {
    struct Case {
        WORD blockAlign;
        std::uint32_t data;
        std::uint32_t riff;
    };
    const Case cases[] = {
        {6, 2147483610u, 2147483646u},  {16, 2147483600u, 2147483636u},
        {0, 2147483612u, 2147483648u},  {4, 2147483612u, 2147483648u},
        {1, 2147483612u, 2147483648u},  {3, 2147483610u, 2147483646u},
        {65535, 2147450880u, 2147450916u},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = PcmFormat(2, 48000, 16);
        format.nBlockAlign = c.blockAlign;
        const StreamingWaveHeader h = BuildStreamingWaveHeader(format);
        EXPECT_EQ(Le32(h, 40), c.data) << "nBlockAlign " << c.blockAlign;
        EXPECT_EQ(Le32(h, 4), c.riff) << "nBlockAlign " << c.blockAlign;
        if (c.blockAlign) {
            EXPECT_EQ(Le32(h, 40) % c.blockAlign, 0u) << "nBlockAlign " << c.blockAlign;
        }
    }
}

// An extended record still gives the 16-byte chunk: its cbSize and extra bytes are not copied.
TEST(StreamingWaveHeader, ExtendedFormatStillGivesTheShortFmtChunk) {
    struct Extended {
        WAVEFORMATEX head;
        std::uint8_t extra[22];
    } record{};
    record.head = HostFormat(2, 96000);
    record.head.cbSize = 22;
    std::memset(record.extra, 0xEE, sizeof record.extra);
    const StreamingWaveHeader h = BuildStreamingWaveHeader(record.head);
    EXPECT_EQ(h.size(), 44u);
    EXPECT_EQ(Le32(h, 16), 16u);
    EXPECT_EQ(0, std::memcmp(&h[20], &record.head, 16)) << "fmt fields differ from the record";
    EXPECT_EQ(0, std::memcmp(&h[36], "data", 4));
    EXPECT_EQ(Le32(h, 40), 2147483600u);  // 16-byte blocks
}

}  // namespace
