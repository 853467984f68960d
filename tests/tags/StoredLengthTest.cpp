// The length that a file's headers state, read from small files made byte by byte: each container's
// header as its encoders write it, the lengths they leave open, and headers cut short or damaged.
#include "tags/StoredLength.h"

#include "WavBytes.h"

#include <taglib/tbytevectorstream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

using namespace zup;

namespace {

using tags::Container;
using zup::test::Le16;
using zup::test::Le32;

// The low word comes first; the cast cuts off the upper 32 bits, and the shift fetches them.
std::string Le64(std::uint64_t v) { return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32)); }
// The shift binds tighter than the mask, so this is the high byte and then the low one; anything
// above 16 bits is dropped.
std::string Be16(unsigned v) { return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Be64(std::uint64_t v) { return Be32(static_cast<std::uint32_t>(v >> 32)) + Be32(static_cast<std::uint32_t>(v)); }

// FLAC's STREAMINFO: block sizes, frame sizes, then rate, channels, bits and total, then the MD5.
std::string StreamInfo(std::uint32_t rate, unsigned channels, unsigned bits, std::uint64_t total, char md5 = '\x5A') {
    // The fields take 20, 3, 5 and 36 bits, 64 together, with channels and bits stored less one.
    // 44100 Hz, 2 channels, 16 bits and 1323000 samples give 0A C4 42 F0 00 14 2F F8. A total of
    // 2^36 or more would spill into the bit depth.
    const std::uint64_t packed = std::uint64_t{rate} << 44 | std::uint64_t{channels - 1} << 41 |
                                 std::uint64_t{bits - 1} << 36 | total;
    // 2 + 2 + 6 + 8 + 16 = 34 bytes, the 0x22 that the block headers state as the length.
    return Be16(4096) + Be16(4096) + std::string(6, '\0') + Be64(packed) + std::string(16, md5);
}

// 0x80 is the last-block flag with type 0, STREAMINFO. The explicit length of 4 is needed because
// the literal contains null bytes, at which a plain conversion would stop.
std::string Flac(const std::string& info) { return "fLaC" + std::string("\x80\0\0\x22", 4) + info + std::string(20, '\0'); }

// Only the last of the four size bytes is set, and each carries 7 bits, so the body must stay
// below 128. A body of 40 makes a tag of 50 bytes, with the audio at offset 50.
std::string Id3v2Tag(unsigned body) { return std::string("ID3\x04\0\0\0\0\0", 9) + static_cast<char>(body) + std::string(body, '\0'); }

// An Ogg page holding one packet (of fewer than 255 bytes) with a correct CRC.
std::uint32_t OggCrc(const std::string& page) {
    // Ogg's CRC starts at 0, takes the highest bit first and has no final inversion, so the common
    // zlib CRC-32 would not match it. The page's own CRC field must be zero while this runs.
    std::uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= std::uint32_t{c} << 24;
        for (int i = 0; i < 8; ++i) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Flag 2 marks a stream's first page and 4 its last. The single length byte after the segment
// count holds the packet's size; 255 there would mean that the packet goes on, hence the limit.
std::string OggPage(const std::string& packet, std::uint64_t granule, std::uint32_t serial = 7, char flags = 0,
                    bool goodCrc = true) {
    std::string page = "OggS" + std::string(1, '\0') + std::string(1, flags) + Le64(granule) + Le32(serial) + Le32(0) +
                       Le32(0) + std::string(1, '\x01') + std::string(1, static_cast<char>(packet.size())) + packet;
    // Computed while the CRC field is still zero. Flipping one bit gives a page that is wrong in
    // its checksum alone.
    const std::uint32_t crc = OggCrc(page) ^ (goodCrc ? 0 : 1);
    // The CRC sits behind 4 + 1 + 1 + 8 + 4 + 4 = 22 bytes of other fields.
    return page.replace(22, 4, Le32(crc));
}

// The rate follows the 7-byte signature, the 4-byte version and the channel count, at byte 12.
const std::string kVorbisHead = std::string("\x01vorbis", 7) + Le32(0) + '\x02' + Le32(44100) + std::string(15, '\0');
// The pre-skip is 312. The 44100 is only the rate of the encoder's input; Opus granules count at
// 48 kHz, which is the rate the cases expect.
const std::string kOpusHead = "OpusHead" + std::string(1, '\x01') + '\x02' + Le16(312) + Le32(44100) + Le16(0) + '\0';
// The literal is split after \x7F because F is a hex digit too and would otherwise be read as part
// of the escape. The bytes after FLAC are the mapping's version 1.0 and a count of one further
// header packet.
std::string OggFlacHead(std::uint64_t total) {
    return std::string("\x7F" "FLAC\x01\x00\x00\x01", 9) + "fLaC" + std::string("\x80\0\0\x22", 4) +
           StreamInfo(44100, 2, 16, total);
}
const std::string kAudio(200, '\x33');  // a packet of audio

// WAV: the header as the add-in's own writer makes it, and RF64's ds64 chunk.
std::string Fmt(std::uint32_t rate, unsigned channels, unsigned bits) {
    // The bytes of one frame across all channels: 2 * 16 / 8 = 4, or 6 for 24-bit stereo. Dividing
    // the data size by it gives the expected frame counts.
    const unsigned align = channels * bits / 8;
    return zup::test::WavChunk("fmt ", Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits));
}

// MP4 boxes.
std::string Box(const char* type, const std::string& body) { return Be32(static_cast<std::uint32_t>(8 + body.size())) + type + body; }
// mvhd and mdhd of version 0 both have time scale and duration after 12 bytes, so one body serves
// for either. The 80 zeros fill it up to mvhd's 100 bytes.
std::string Times(std::uint32_t scale, std::uint32_t duration) { return std::string(12, '\0') + Be32(scale) + Be32(duration) + std::string(80, '\0'); }
// The type stands behind 8 bytes, the version with its flags and a reserved field; it is what
// tells a sound track from a video track.
std::string Handler(const char* type) { return std::string(8, '\0') + type + std::string(13, '\0'); }
// The two numbers use different clocks: the duration is in the movie's time scale, the start in
// the track's own. 0x10000 is a playing rate of 1.0 in 16.16 fixed point.
std::string Edits(std::uint32_t duration, std::int32_t mediaTime) {
    return Box("edts", Box("elst", std::string(4, '\0') + Be32(1) + Be32(duration) + Be32(static_cast<std::uint32_t>(mediaTime)) + Be32(0x10000)));
}
// The edit list is optional and goes between tkhd and mdia. The scale and duration land in mdhd,
// the track's own clock.
std::string Track(const char* handler, std::uint32_t scale, std::uint32_t duration, const std::string& edits = "") {
    return Box("trak", Box("tkhd", std::string(84, '\0')) + edits +
                           Box("mdia", Box("mdhd", Times(scale, duration)) + Box("hdlr", Handler(handler))));
}
// The movie's clock is fixed at 1000 ticks a second and its length at 30 seconds. Several tracks
// last shorter or longer, so a reader that took the movie's duration would fail those cases.
std::string Movie(const std::string& tracks) { return Box("moov", Box("mvhd", Times(1000, 30000)) + tracks); }
const std::string kFtyp = Box("ftyp", "M4A " + Be32(0) + "M4A isom");

// An MPEG-1 layer III frame (128 kbit/s, 44.1 kHz, stereo: 417 bytes) with the gapless header after
// its 32 bytes of side information.
std::string Mp3Frame(const std::string& header) {
    // The gapless header starts at byte 4 + 32 = 36. It must be no longer than 381 bytes, or the
    // subtraction for the padding below would wrap around.
    std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(32, '\0') + header;
    return frame + std::string(417 - frame.size(), '\0');
}
// Delay and padding are 12 bits each, packed into three bytes at offset 21. 576 is 0x240 and 1224
// is 0x4C8, which gives 24 04 C8. The name must have at least nine characters, as exactly nine are
// read from it.
std::string LameTag(const char* name, unsigned delay, unsigned padding) {
    return std::string(name, 9) + std::string(12, '\0') + static_cast<char>(delay >> 4) +
           static_cast<char>((delay & 0xF) << 4 | padding >> 8) + static_cast<char>(padding & 0xFF) + std::string(12, '\0');
}
// Each flag adds a field, so the place of LAME's part depends on them: with flags 15 it starts
// after 8 + 4 + 4 + 100 + 4 = 120 bytes, with flags 1 after 12. A reader with a fixed offset would
// miss one of the two.
std::string Xing(const char* tag, std::uint32_t flags, std::uint32_t frames, const std::string& lame) {
    std::string x = std::string(tag, 4) + Be32(flags);
    if (flags & 1) x += Be32(frames);
    if (flags & 2) x += Be32(123456);
    if (flags & 4) x += std::string(100, '\x10');
    if (flags & 8) x += Be32(50);
    return x + lame;
}

// A WavPack block header: "wvpk", size, version, total samples (-1: unknown), index, samples, flags
// (16-bit stereo at 44.1 kHz, and whether it is the first and last block of its frame).
std::string WavPackBlock(std::uint32_t total, std::uint32_t index, std::uint32_t samples) {
    const std::uint32_t flags = 1 | 9u << 23 | 0x800 | 0x1000;
    // The stated size leaves out the block's first 8 bytes: 24 remain of the 32-byte header, plus
    // 32 bytes of data. A reader finds the next block 64 bytes on.
    return "wvpk" + Le32(24 + 32) + Le16(0x410) + '\0' + '\0' + Le32(total) + Le32(index) + Le32(samples) + Le32(flags) +
           Le32(0) + std::string(32, '\0');
}

struct Case {
    const char* what;
    std::string bytes;
    Container container;
    // When false, the frames and the rate are not compared, so such rows leave them at their
    // defaults; the container is checked all the same.
    bool known;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class Reading : public ::testing::TestWithParam<Case> {};

TEST_P(Reading, StatesTheLengthOfTheHeaders) {
    const Case& c = GetParam();
    // The length is passed explicitly because these headers are full of null bytes.
    TagLib::ByteVector bytes(c.bytes.data(), static_cast<unsigned int>(c.bytes.size()));
    TagLib::ByteVectorStream stream(bytes);
    const tags::StoredLength stored = tags::ReadStoredLength(stream);
    EXPECT_EQ(c.container, stored.container) << c.what << ": " << tags::ContainerName(stored.container);
    EXPECT_EQ(c.known, stored.known) << c.what;
    if (c.known) {
        EXPECT_EQ(c.frames, stored.frames) << c.what;
        EXPECT_EQ(c.rate, stored.rate) << c.what;
    }
}

// 0x9FFFFFFFF needs all 36 bits of the field, so a reader that kept 32 would lose the top.
// STREAMINFO uses 0 for an unknown total, so it must not be read as an empty file. The last row
// starts with block type 4, whose bytes must not be taken for STREAMINFO although they look like
// it.
INSTANTIATE_TEST_SUITE_P(
    Flac, Reading,
    ::testing::Values(Case{"STREAMINFO's total", Flac(StreamInfo(44100, 2, 16, 1323000)), Container::Flac, true, 1323000, 44100},
                      Case{"a total past 32 bits", Flac(StreamInfo(48000, 6, 24, 0x9FFFFFFFFULL)), Container::Flac, true,
                           0x9FFFFFFFFULL, 48000},
                      Case{"behind an ID3v2 tag", Id3v2Tag(40) + Flac(StreamInfo(96000, 1, 8, 5)), Container::Flac, true, 5, 96000},
                      Case{"a total of 0: not known", Flac(StreamInfo(44100, 2, 16, 0)), Container::Flac, false},
                      Case{"STREAMINFO cut short", Flac(StreamInfo(44100, 2, 16, 9)).substr(0, 30), Container::Flac, false},
                      Case{"another block first", "fLaC" + std::string("\x04\0\0\x22", 4) + StreamInfo(44100, 2, 16, 9),
                           Container::Flac, false}));

// Frames are the data size divided by the frame size, rounded down: 6001 / 6 gives 1000. The count
// never exceeds what is there: 400 bytes under a stated 400000 make 100 frames. RIFF pads a chunk
// of odd size, so LIST's 3 bytes take 4, and stepping over only 3 would miss the data chunk.
INSTANTIATE_TEST_SUITE_P(
    Wav, Reading,
    ::testing::Values(
        Case{"exact sizes", zup::test::RiffWave(Fmt(44100, 2, 16) + zup::test::WavChunk("data", std::string(4000, 'x'))),
             Container::Wav, true, 1000, 44100},
        Case{"a chunk of odd size before the data",
             zup::test::RiffWave(Fmt(8000, 1, 8) + zup::test::WavChunk("LIST", "abc") +
                                 zup::test::WavChunk("data", std::string(700, 'x'))),
             Container::Wav, true, 700, 8000},
        Case{"a streaming header's unknown size: what the file holds",
             zup::test::RiffWave(Fmt(48000, 2, 24) + zup::test::WavChunk("data", std::string(6001, 'x'), 0xFFFFFFFF)),
             Container::Wav, true, 1000, 48000},
        Case{"a size past the end of the file: what it holds",
             zup::test::RiffWave(Fmt(44100, 2, 16) + zup::test::WavChunk("data", std::string(400, 'x'), 400000)),
             Container::Wav, true, 100, 44100},
        Case{"RF64: the size in ds64",
             "RF64" + Le32(0xFFFFFFFF) + "WAVE" + zup::test::WavChunk("ds64", Le64(0) + Le64(800) + Le64(200) + Le32(0)) +
                 Fmt(44100, 2, 16) + "data" + Le32(0xFFFFFFFF) + std::string(800, 'x'),
             Container::Wav, true, 200, 44100},
        Case{"data before any fmt", zup::test::RiffWave(zup::test::WavChunk("data", std::string(40, 'x'))), Container::Wav,
             false},
        Case{"cut inside fmt", zup::test::RiffWave(Fmt(44100, 2, 16)).substr(0, 24), Container::Wav, false}));

// The length comes from the last page that counts: its CRC is right, its serial is that of the
// first page, and its granule is not ~0, which means that no packet ends on it. Opus gives 48312 -
// 312 = 48000. With a damaged first page the container is still named, but no length is given.
INSTANTIATE_TEST_SUITE_P(
    Ogg, Reading,
    ::testing::Values(
        Case{"Vorbis: the last page's granule", OggPage(kVorbisHead, 0, 7, 2) + OggPage(kAudio, 4096) + OggPage(kAudio, 70001, 7, 4),
             Container::OggVorbis, true, 70001, 44100},
        Case{"Vorbis: a last page with a bad CRC is no page",
             OggPage(kVorbisHead, 0, 7, 2) + OggPage(kAudio, 4096) + OggPage(kAudio, 70001, 7, 4, false), Container::OggVorbis,
             true, 4096, 44100},
        Case{"Vorbis: a page on which no packet ends has no granule",
             OggPage(kVorbisHead, 0, 7, 2) + OggPage(kAudio, 5000) + OggPage(kAudio, ~0ULL), Container::OggVorbis, true,
             5000, 44100},
        Case{"Vorbis: the pages of another stream do not count",
             OggPage(kVorbisHead, 0, 7, 2) + OggPage(kAudio, 6000) + OggPage(kAudio, 99999, 8), Container::OggVorbis, true,
             6000, 44100},
        Case{"Vorbis: audio past 64 KiB before the last page",
             OggPage(kVorbisHead, 0, 7, 2) + std::string(300000, '\0') + OggPage(kAudio, 123456789012ULL, 7, 4),
             Container::OggVorbis, true, 123456789012ULL, 44100},
        Case{"Opus: the granule less the pre-skip, at 48 kHz", OggPage(kOpusHead, 0, 7, 2) + OggPage(kAudio, 48312, 7, 4),
             Container::OggOpus, true, 48000, 48000},
        Case{"Ogg FLAC: STREAMINFO's total", OggPage(OggFlacHead(44100), 0, 7, 2) + OggPage(kAudio, 44100, 7, 4),
             Container::OggFlac, true, 44100, 44100},
        Case{"Ogg FLAC: a total of 0, the last granule",
             OggPage(OggFlacHead(0), 0, 7, 2) + OggPage(kAudio, 30000, 7, 4), Container::OggFlac, true, 30000, 44100},
        Case{"a first page with a bad CRC", OggPage(kVorbisHead, 0, 7, 2, false) + OggPage(kAudio, 70001, 7, 4),
             Container::OggVorbis, false},
        Case{"Speex: no length read", OggPage("Speex   1.2" + std::string(70, '\0'), 0) + OggPage(kAudio, 1000),
             Container::OggSpeex, false}));

// An edit of 30000 ticks at 1000 a second is 30 seconds, 1323000 frames at 44100. With a duration
// of 0 the edit plays from its start to the end of the media: 1324024 - 1024, also 1323000. A box
// size of 1 announces a 64-bit size after the type, which counts its own 16 header bytes.
INSTANTIATE_TEST_SUITE_P(
    Mp4, Reading,
    ::testing::Values(
        Case{"the media's duration, without an edit list",
             kFtyp + Movie(Track("soun", 44100, 1324024)) + Box("mdat", std::string(100, 'a')), Container::Mp4, true,
             1324024, 44100},
        Case{"the edit list's duration, in the movie's time scale",
             kFtyp + Movie(Track("soun", 44100, 1324024, Edits(30000, 1024))), Container::Mp4, true, 1323000, 44100},
        Case{"an edit list that plays the rest of the media",
             kFtyp + Movie(Track("soun", 44100, 1324024, Edits(0, 1024))), Container::Mp4, true, 1323000, 44100},
        Case{"the sound track after a video track",
             kFtyp + Movie(Track("vide", 25, 750) + Track("soun", 48000, 96000)), Container::Mp4, true, 96000, 48000},
        Case{"the movie after media data of a 64-bit size",
             kFtyp + Be32(1) + "mdat" + Be64(16 + 5000) + std::string(5000, 'a') + Movie(Track("soun", 44100, 4410)),
             Container::Mp4, true, 4410, 44100},
        Case{"a fragmented file: no duration", kFtyp + Movie(Track("soun", 44100, 0)) + Box("moof", ""), Container::Mp4,
             false},
        Case{"no sound track", kFtyp + Movie(Track("vide", 25, 750)), Container::Mp4, false},
        Case{"no movie box", kFtyp + Box("mdat", std::string(100, 'a')), Container::Mp4, false},
        Case{"a box larger than the file", kFtyp + Be32(0x7FFFFFFF) + "moov" + Box("mvhd", Times(1000, 1)), Container::Mp4,
             false}));

// An MPEG-1 layer III frame has 1152 samples: 1150 * 1152 - 576 - 1224 = 1323000. With flags 6 the
// frame count is absent, so no length follows from the other fields. The last row's 50 bytes do
// include a frame count, which ends at byte 48, but the frame is incomplete and the length is not
// known.
INSTANTIATE_TEST_SUITE_P(
    Mp3, Reading,
    ::testing::Values(
        Case{"LAME's header: frames less delay and padding", Mp3Frame(Xing("Info", 15, 1150, LameTag("LAME3.100", 576, 1224))),
             Container::Mp3, true, 1150 * 1152 - 576 - 1224, 44100},
        Case{"ffmpeg's, with fewer fields and behind ID3v2",
             Id3v2Tag(50) + Mp3Frame(Xing("Xing", 1, 100, LameTag("Lavc58.35", 1105, 599))), Container::Mp3, true,
             100 * 1152 - 1105 - 599, 44100},
        Case{"a frame count without LAME's extension", Mp3Frame(Xing("Xing", 3, 100, std::string(30, '\0'))), Container::Mp3,
             true, 100 * 1152, 44100},
        Case{"VBRI's frame count", Mp3Frame("VBRI" + Be16(1) + Be16(576) + Be16(75) + Be32(9999) + Be32(200)), Container::Mp3,
             true, 200 * 1152, 44100},
        Case{"no frame count in the header", Mp3Frame(Xing("Xing", 6, 0, std::string(30, '\0'))), Container::Mp3, false},
        Case{"no header in the first frame", Mp3Frame(std::string(40, '\x55')), Container::Mp3, false},
        Case{"cut inside the first frame", Mp3Frame(Xing("Info", 15, 1150, "")).substr(0, 50), Container::Mp3, false}));

// With the total unknown, the end comes from the last block: index 1000 plus 500 samples is 1500.
// The cut Monkey's Audio file is still recognised by its first bytes, with no length.
INSTANTIATE_TEST_SUITE_P(
    TagLibsOwn, Reading,
    ::testing::Values(
        Case{"WavPack: the count of the first block", WavPackBlock(1500, 0, 1000) + WavPackBlock(1500, 1000, 500),
             Container::WavPack, true, 1500, 44100},
        Case{"WavPack: a count left unknown, from the last block",
             WavPackBlock(0xFFFFFFFF, 0, 1000) + WavPackBlock(0xFFFFFFFF, 1000, 500), Container::WavPack, true, 1500, 44100},
        Case{"Monkey's Audio cut inside its header", "MAC " + Le16(3990) + std::string(10, '\0'), Container::Ape, false},
        Case{"no container", std::string(100, 'z'), Container::Unknown, false}));

// Damaged files: random bytes changed and files cut anywhere, in every container, are read without a
// fault or a hang, and a length they still state has a rate.
TEST(DamagedHeaders, AreReadWithoutAFault) {
    // Each seed is intact, so most changes get past the signature and reach the parsing behind it.
    // Those with an unknown total also lead into the search for the last page or block.
    const std::string seeds[] = {
        Flac(StreamInfo(44100, 2, 16, 1323000)),
        OggPage(kVorbisHead, 0, 7, 2) + OggPage(kAudio, 4096) + OggPage(kAudio, 70001, 7, 4),
        OggPage(kOpusHead, 0, 7, 2) + OggPage(kAudio, 48312, 7, 4),
        OggPage(OggFlacHead(0), 0, 7, 2) + OggPage(kAudio, 30000, 7, 4),
        kFtyp + Movie(Track("vide", 25, 750) + Track("soun", 44100, 1324024, Edits(30000, 1024))),
        Id3v2Tag(20) + Mp3Frame(Xing("Info", 15, 1150, LameTag("LAME3.100", 576, 1224))),
        "RF64" + Le32(0xFFFFFFFF) + "WAVE" + zup::test::WavChunk("ds64", Le64(0) + Le64(800) + Le64(200) + Le32(0)) +
            Fmt(44100, 2, 16) + "data" + Le32(0xFFFFFFFF) + std::string(800, 'x'),
        WavPackBlock(0xFFFFFFFF, 0, 1000) + WavPackBlock(0xFFFFFFFF, 1000, 500),
    };
    // A fixed seed gives the same damage each run, so the round number in a failure message is
    // enough to find the input again.
    std::mt19937 random(25);
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 400; ++round) {
            std::string bytes = seed;
            // One to four bytes are changed; positions may repeat.
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            // The new length runs from 0 to one less than the old, so an empty file can occur as
            // well.
            if (round % 3 == 0) bytes.resize(random() % bytes.size());
            TagLib::ByteVector data(bytes.data(), static_cast<unsigned int>(bytes.size()));
            TagLib::ByteVectorStream stream(data);
            const tags::StoredLength stored = tags::ReadStoredLength(stream);
            // This is the only value checked, because damage may leave a false but plausible
            // length. A rate of 0 would break a caller that divides by it to get seconds.
            EXPECT_TRUE(!stored.known || stored.rate != 0) << tags::ContainerName(stored.container) << ", round " << round;
        }
    }
}

// The total is 0, so the length counts as unknown; the other STREAMINFO fields must be filled in
// nevertheless. The MD5 bytes differ from the helper's default, so the values must come from this
// file.
TEST(FlacStreamInfo, GivesTheSampleLayoutAndMd5) {
    const std::string file = Flac(StreamInfo(48000, 6, 24, 0, '\x7E'));
    TagLib::ByteVector bytes(file.data(), static_cast<unsigned int>(file.size()));
    TagLib::ByteVectorStream stream(bytes);
    const tags::StoredLength stored = tags::ReadStoredLength(stream);
    EXPECT_TRUE(stored.hasMd5);
    EXPECT_EQ(24u, stored.bits);
    EXPECT_EQ(6u, stored.channels);
    EXPECT_EQ(48000u, stored.rate) << "the rate, though the total is left open";
    for (std::uint8_t b : stored.md5) EXPECT_EQ(0x7E, b);
}

}  // namespace
