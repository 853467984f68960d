/*
 * Checks RIFF and RF64 headers byte by byte as they would land in a stream or file. Format records
 * go into one of two header builders; Bytes then collects what WriteTo hands out, and ReadU32 and
 * ReadU64 pick fields from known offsets. The streaming header leaves its sizes unknown, while the
 * file header is built for a given byte count. The last tests cover the channel masks and the
 * extensible record on which the 40-byte fmt chunks rest.
 */
#include "audio/WaveHeader.h"

#include "HexBytes.h"
#include "HostSide.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zup;
using namespace zup::test;

namespace {

// Joins the pieces WriteTo offers into one string; the sink returns true to ask for the next
// piece. Headers taken through here also get Size() compared with the bytes really written.
std::string Bytes(const WaveHeader& header) {
    std::string out;
    const bool all = header.WriteTo([&out](const void* bytes, std::uint32_t count) {
        out.append(static_cast<const char*>(bytes), count);
        return true;
    });
    // EXPECT rather than ASSERT, because gtest's fatal macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(all);
    EXPECT_EQ(out.size(), header.Size());
    return out;
}

std::uint64_t ReadU64(const std::string& bytes, std::size_t at) {
    // Low half first, as RIFF fields are little-endian. The upper half is widened before the
    // shift; shifting a 32-bit value by 32 would be undefined.
    return ReadU32(bytes, at) | std::uint64_t{ReadU32(bytes, at + 4)} << 32;
}

// Reads raw memory, so the record must really be that long: for a 40-byte fmt body a bare
// WAVEFORMATEX of 18 bytes would be overrun.
std::string RecordBytes(const void* record, std::size_t count) {
    return std::string(static_cast<const char*>(record), count);
}

// The records the add-in sends: plain PCM, plain floats, and extensible ones for more channels.
WAVEFORMATEXTENSIBLE Extensible(WORD tag, WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEXTENSIBLE record{};
    record.Format = WaveFormat(tag, channels, rate, bits);
    // Format has to be complete by now: its tag decides the subformat and its sample width becomes
    // the valid bits, and the tag is then replaced by WAVE_FORMAT_EXTENSIBLE.
    MakeExtensible(record, DefaultChannelMask(channels));
    return record;
}

TEST(StreamingWaveHeader, PcmStereo16BitBytes) {
    // Little-endian fields: 44 AC 00 00 is 44100, 10 B1 02 00 is 176400 bytes per second (44100
    // frames of 4), and the two runs of FF are the unknown sizes.
    const std::vector<std::uint8_t> expected = {
        0x52, 0x49, 0x46, 0x46, 0xFF, 0xFF, 0xFF, 0xFF, 0x57, 0x41, 0x56, 0x45,
        0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
        0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,
        0x64, 0x61, 0x74, 0x61, 0xFF, 0xFF, 0xFF, 0xFF};
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    const std::string actual = Bytes(BuildStreamingWaveHeader(format));
    EXPECT_EQ(Hex(actual.data(), actual.size()), Hex(expected.data(), expected.size()));
}

// Whatever the record, the stream's sizes say "unknown" and the fmt chunk carries the record: 16
// bytes of plain PCM, the 18-byte form of floats, the whole extensible record.
TEST(StreamingWaveHeader, CarriesTheRecordAndUnknownSizes) {
    struct Case {
        const char* name;
        WAVEFORMATEXTENSIBLE record;
        std::uint32_t fmtBytes;
    };
    const auto plain = [](const WAVEFORMATEX& f) {
        WAVEFORMATEXTENSIBLE r{};
        r.Format = f;
        return r;
    };
    const Case cases[] = {
        {"PCM mono 8-bit", plain(PcmFormat(1, 8000, 8)), 16},
        {"PCM stereo 24-bit", plain(PcmFormat(2, 96000, 24)), 16},
        {"float stereo", plain(WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32)), 18},
        {"64-bit float stereo", plain(HostFormat(2, 44100)), 18},
        {"PCM 5.1 24-bit", Extensible(WAVE_FORMAT_PCM, 6, 48000, 24), 40},
        {"float 7.1", Extensible(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32), 40},
    };
    for (const Case& c : cases) {
        const std::string h = Bytes(BuildStreamingWaveHeader(c.record.Format));
        EXPECT_FALSE(BuildStreamingWaveHeader(c.record.Format).IsRf64()) << c.name;
        // 28 is the 12 bytes up to and including WAVE plus the 8-byte heads of the fmt and data
        // chunks; with a 40-byte body the header is 68 bytes.
        ASSERT_EQ(h.size(), 28u + c.fmtBytes) << c.name;
        EXPECT_EQ(h.substr(0, 4), "RIFF") << c.name;
        EXPECT_EQ(ReadU32(h, 4), 0xFFFFFFFFu) << c.name << ": RIFF size";
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ") << c.name;
        EXPECT_EQ(ReadU32(h, 16), c.fmtBytes) << c.name;
        EXPECT_EQ(h.substr(20, c.fmtBytes), RecordBytes(&c.record, c.fmtBytes)) << c.name << ": fmt body";
        EXPECT_EQ(h.substr(20 + c.fmtBytes, 4), "data") << c.name;
        EXPECT_EQ(ReadU32(h, 24 + c.fmtBytes), 0xFFFFFFFFu) << c.name << ": data size";
    }
}

// A file's sizes are exact and in whole frames; past what a RIFF size can state the header is RF64,
// its ds64 chunk first, the 32-bit sizes pointing there.
TEST(FileWaveHeader, StatesWholeFramesAsRiffOrRf64) {
    const WAVEFORMATEX pcm16 = PcmFormat(2, 44100, 16);                                   // frames of 4
    const WAVEFORMATEXTENSIBLE pcm24x6 = Extensible(WAVE_FORMAT_PCM, 6, 48000, 24);      // frames of 18
    WAVEFORMATEX noAlign = PcmFormat(2, 44100, 16);
    noAlign.nBlockAlign = 0;
    struct Case {
        const char* name;
        const WAVEFORMATEX* format;
        std::uint64_t written;
        std::uint64_t stated;  // data bytes the header states
        bool rf64;
    };
    // The RIFF size counts 36 bytes besides the data: 4 for WAVE, 24 for the fmt chunk, 8 for the
    // data head. The limit is thus 4294967259 and the last whole frame ends at 4294967256; one
    // frame more gives a RIFF size of exactly 2 to the power 32, which no longer fits.
    const std::uint64_t riffLimit = 0xFFFFFFFFull - 36;  // data bytes beside a 16-byte fmt chunk
    const Case cases[] = {
        {"1000 bytes", &pcm16, 1000, 1000, false},
        {"a partial frame is left out", &pcm16, 1003, 1000, false},
        {"nothing yet", &pcm16, 0, 0, false},
        {"the last RIFF size", &pcm16, riffLimit - riffLimit % 4, riffLimit - riffLimit % 4, false},
        {"partial frames do not push it over", &pcm16, riffLimit - riffLimit % 4 + 3, riffLimit - riffLimit % 4, false},
        {"one frame more is RF64", &pcm16, riffLimit - riffLimit % 4 + 4, riffLimit - riffLimit % 4 + 4, true},
        {"6 GiB of 5.1", &pcm24x6.Format, (6ull << 30) + 7, (6ull << 30) + 7 - ((6ull << 30) + 7) % 18, true},
        {"no block alignment: every byte", &noAlign, 1003, 1003, false},
    };
    for (const Case& c : cases) {
        const WaveHeader header = BuildWaveFileHeader(*c.format, c.written);
        const std::string h = Bytes(header);
        const std::uint32_t fmtBytes = WaveHeader::FmtBytes(*c.format);
        const std::string where = c.name;
        EXPECT_EQ(header.IsRf64(), c.rf64) << where;
        // The ds64 chunk, 8 bytes of head and 28 of body, pushes the fmt body from offset 20 to
        // 56.
        const std::size_t fmtAt = c.rf64 ? 56 : 20;
        ASSERT_EQ(h.size(), fmtAt + fmtBytes + 8) << where;
        EXPECT_EQ(h.substr(8, 4), "WAVE") << where;
        EXPECT_EQ(h.substr(fmtAt - 8, 4), "fmt ") << where;
        EXPECT_EQ(ReadU32(h, fmtAt - 4), fmtBytes) << where;
        EXPECT_EQ(h.substr(fmtAt, fmtBytes), RecordBytes(c.format, fmtBytes)) << where << ": fmt body";
        EXPECT_EQ(h.substr(fmtAt + fmtBytes, 4), "data") << where;
        const std::uint64_t riff = 4 + 8 + fmtBytes + 8 + c.stated + (c.rf64 ? 36 : 0);
        if (!c.rf64) {
            EXPECT_EQ(h.substr(0, 4), "RIFF") << where;
            EXPECT_EQ(ReadU32(h, 4), riff) << where << ": RIFF size";
            EXPECT_EQ(ReadU32(h, fmtAt + fmtBytes + 4), c.stated) << where << ": data size";
            // Also keeps the record without block alignment from reaching the division and modulo
            // by nBlockAlign below, so a row using it has to stay within RIFF sizes.
            continue;
        }
        EXPECT_EQ(h.substr(0, 4), "RF64") << where;
        EXPECT_EQ(ReadU32(h, 4), 0xFFFFFFFFu) << where << ": RIFF size points to ds64";
        EXPECT_EQ(h.substr(12, 4), "ds64") << where;
        EXPECT_EQ(ReadU32(h, 16), 28u) << where << ": ds64 size";
        EXPECT_EQ(ReadU64(h, 20), riff) << where << ": RF64 size";
        EXPECT_EQ(ReadU64(h, 28), c.stated) << where << ": data size in ds64";
        // For the 6 GiB row 6442450951 bytes were written, 13 past a multiple of 18, so 6442450938
        // are stated, as 357913941 frames.
        EXPECT_EQ(ReadU64(h, 36), c.stated / c.format->nBlockAlign) << where << ": frames in ds64";
        EXPECT_EQ(ReadU32(h, 44), 0u) << where << ": table length";
        EXPECT_EQ(ReadU32(h, fmtAt + fmtBytes + 4), 0xFFFFFFFFu) << where << ": data size points to ds64";
        EXPECT_EQ(c.stated % c.format->nBlockAlign, 0u) << where;
    }
}

TEST(FileWaveHeader, FmtChunkIsShortOnlyForPlainPcm) {
    // The size is 18 plus cbSize, and 16 when a PCM record has nothing extra: hence 20 for two
    // extra bytes and 40 for the 22 of the extensible record. This record has no extra bytes
    // behind it, so it may be measured but not written.
    WAVEFORMATEX pcmWithExtra = PcmFormat(2, 44100, 16);
    pcmWithExtra.cbSize = 2;
    const WAVEFORMATEXTENSIBLE extensible = Extensible(WAVE_FORMAT_PCM, 3, 44100, 16);
    EXPECT_EQ(WaveHeader::FmtBytes(PcmFormat(2, 44100, 16)), 16u);
    EXPECT_EQ(WaveHeader::FmtBytes(pcmWithExtra), 20u);
    EXPECT_EQ(WaveHeader::FmtBytes(WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32)), 18u);
    EXPECT_EQ(WaveHeader::FmtBytes(extensible.Format), 40u);
}

TEST(WaveHeaderWrite, StopsAtTheFirstPieceRefused) {
    const WAVEFORMATEX format = PcmFormat(2, 44100, 16);
    for (int refused = 0; refused < 3; ++refused) {
        int calls = 0;
        // The counter goes up on the refused call too. With refused at 1, call 0 is accepted, call
        // 1 returns false and calls ends at 2; a further piece offered would make it 3.
        const bool all = BuildStreamingWaveHeader(format).WriteTo([&](const void*, std::uint32_t) { return calls++ != refused; });
        EXPECT_FALSE(all) << "piece " << refused << " refused";
        EXPECT_EQ(calls, refused + 1) << "pieces offered after piece " << refused << " was refused";
    }
}

// The layouts flac assigns to 3 to 8 channels (and writes when it decodes), each naming exactly as
// many speakers as there are channels; none named beyond 8 or for mono and stereo, which go out
// plain.
TEST(ChannelMask, DefaultsPerCount) {
    const DWORD expected[] = {0, 0, 0, 0x7, 0x33, 0x607, 0x60F, 0x70F, 0x63F, 0, 0, 0};
    for (WORD channels = 0; channels < 12; ++channels) {
        const DWORD mask = DefaultChannelMask(channels);
        EXPECT_EQ(mask, expected[channels]) << channels << " channels";
        int named = 0;
        // Clearing the lowest set bit each time makes the loop run once per speaker: 0x33 becomes
        // 0x32, 0x30, 0x20, 0 and gives 4.
        for (DWORD m = mask; m; m &= m - 1) ++named;
        if (channels >= 3 && channels <= 8) {
            EXPECT_EQ(named, channels) << channels << " channels";
        }
    }
}

TEST(ChannelMask, MakeExtensibleKeepsTheSamplesAndNamesTheSubFormat) {
    for (WORD tag : {WORD{WAVE_FORMAT_PCM}, WORD{WAVE_FORMAT_IEEE_FLOAT}}) {
        WAVEFORMATEXTENSIBLE record{};
        record.Format = WaveFormat(tag, 6, 48000, tag == WAVE_FORMAT_PCM ? 24 : 32);
        const WAVEFORMATEX before = record.Format;
        MakeExtensible(record, 0x60F);
        EXPECT_EQ(record.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(record.Format.cbSize, 22);
        EXPECT_EQ(record.Format.nChannels, before.nChannels);
        EXPECT_EQ(record.Format.nSamplesPerSec, before.nSamplesPerSec);
        EXPECT_EQ(record.Format.nAvgBytesPerSec, before.nAvgBytesPerSec);
        EXPECT_EQ(record.Format.nBlockAlign, before.nBlockAlign);
        EXPECT_EQ(record.Format.wBitsPerSample, before.wBitsPerSample);
        EXPECT_EQ(record.Samples.wValidBitsPerSample, before.wBitsPerSample);
        EXPECT_EQ(record.dwChannelMask, 0x60Fu);
        EXPECT_TRUE(IsEqualGUID(record.SubFormat, tag == WAVE_FORMAT_PCM ? kSubtypePcm : kSubtypeFloat)) << "tag " << tag;
    }
}

}  // namespace
