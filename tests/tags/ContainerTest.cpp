// The container of a file, from its first bytes alone.
#include "tags/Container.h"

#include "zup_tagtype.h"

#include <taglib/tbytevectorstream.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace zup;

namespace {

using tags::Container;

// Builds the ten bytes of an ID3v2 header. The size goes into four bytes of seven bits each,
// highest first, and counts neither the header nor a footer: a body of 300 is written as 00 00 02
// 2C, since 2 * 128 + 44 = 300.
std::string Id3v2Header(unsigned body, char version = 3, char flags = 0) {
    std::string h("ID3", 3);
    h += version;
    h += '\0';
    h += flags;
    for (int shift = 21; shift >= 0; shift -= 7) h += static_cast<char>(body >> shift & 0x7F);
    return h;
}

std::string Id3v2Tag(unsigned body) { return Id3v2Header(body) + std::string(body, '\0'); }

// An Ogg page header with one segment, then the first packet's start.
std::string OggPage(const std::string& packet) {
    // The fixed part of the header is 27 bytes: 4 of "OggS", 22 zeros and the segment count. The
    // one-byte segment table follows, so the packet starts at offset 28. Detection has to manage
    // with the serial number and checksum left at zero.
    std::string page = "OggS" + std::string(22, '\0');
    page += '\x01';  // one segment
    // One segment can hold a whole packet of at most 254 bytes, as a length of 255 means that the
    // packet goes on in the next segment.
    page += static_cast<char>(packet.size());
    return page + packet;
}

const std::string kMp3Frame("\xFF\xFB\x90\x64", 4);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz

struct Case {
    const char* what;
    std::string head;
    Container expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class Detection : public ::testing::TestWithParam<Case> {};

TEST_P(Detection, ReadsTheFirstBytes) {
    const Case& c = GetParam();
    TagLib::ByteVector bytes(c.head.data(), static_cast<unsigned int>(c.head.size()));
    TagLib::ByteVectorStream stream(bytes);
    EXPECT_EQ(c.expected, tags::DetectContainer(stream)) << c.what << ": " << tags::ContainerName(tags::DetectContainer(stream));
}

// ID3v2 tags are skipped one after another: behind bodies of 30 and 5 bytes the MP3 frame starts
// at offset 55. A footer adds ten bytes that the size leaves out, so that frame is at 10 + 10 + 10
// = 30. Strings with an explicit length keep their zero bytes, and literals split after \x20 or
// \x7F keep the next letter from being read as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Containers, Detection,
    ::testing::Values(
        Case{"FLAC", "fLaC\0\0\0\x22" + std::string(40, '\0'), Container::Flac},
        Case{"FLAC behind an ID3v2 tag", Id3v2Tag(20) + "fLaC", Container::Flac},
        Case{"Ogg Vorbis", OggPage("\x01vorbis\0\0"), Container::OggVorbis},
        Case{"Ogg Opus", OggPage("OpusHead\x01\x02"), Container::OggOpus},
        Case{"Ogg FLAC", OggPage("\x7F" "FLAC\x01\0\0\x01"), Container::OggFlac},
        Case{"Ogg Speex", OggPage("Speex   1.2"), Container::OggSpeex},
        Case{"M4A", std::string("\0\0\0\x20" "ftypM4A \0\0\x02\0", 16), Container::Mp4},
        Case{"MP3", kMp3Frame + std::string(100, '\0'), Container::Mp3},
        Case{"MP3 behind two ID3v2 tags", Id3v2Tag(30) + Id3v2Tag(5) + kMp3Frame, Container::Mp3},
        Case{"MP3 behind an ID3v2.4 tag with a footer", Id3v2Header(10, 4, 0x10) + std::string(20, '\0') + kMp3Frame,
             Container::Mp3},
        Case{"Musepack SV8", "MPCK\0\0", Container::Musepack},
        Case{"Musepack SV7", "MP+\x07\0\0", Container::Musepack},
        Case{"Musepack behind an ID3v2 tag", Id3v2Tag(12) + "MPCK", Container::Musepack},
        Case{"Monkey's Audio", "MAC \x96\x0F", Container::Ape},
        Case{"WavPack", "wvpk\0\0", Container::WavPack},
        Case{"WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), Container::Wav},
        Case{"RF64", "RF64\xFF\xFF\xFF\xFFWAVEds64", Container::Wav}));

// Sync bits alone make no MP3. F1 has layer bits 00, EB has version bits 01, F0 has bit rate index
// 15 and 9C has sample rate bits 11, and each rules the frame out. The ID3 size byte 80 has its
// top bit set, which a seven-bit size cannot have, so the frame behind it is not reached. Nor is a
// frame searched for further in: one stray byte before it gives Unknown.
INSTANTIATE_TEST_SUITE_P(
    NoneOfThem, Detection,
    ::testing::Values(
        Case{"an empty file", "", Container::Unknown},
        Case{"RIFF of another form", std::string("RIFF\x24\0\0\0AVI LIST", 16), Container::Unknown},
        Case{"ADTS AAC (layer 00 is no MPEG audio)", std::string("\xFF\xF1\x50\x80\x02\x1F\xFC", 7), Container::Unknown},
        Case{"a frame with the bad bit rate", std::string("\xFF\xFB\xF0\x64", 4), Container::Unknown},
        Case{"a frame with the reserved sample rate", std::string("\xFF\xFB\x9C\x64", 4), Container::Unknown},
        Case{"a frame of the reserved MPEG version", std::string("\xFF\xEB\x90\x64", 4), Container::Unknown},
        Case{"an Ogg stream of another codec", OggPage("\x80theora\0"), Container::Unknown},
        Case{"an Ogg page cut short", "OggS\0\0", Container::Unknown},
        Case{"Ogg is not looked for behind ID3v2", Id3v2Tag(8) + OggPage("\x01vorbis\0\0"), Container::Unknown},
        Case{"an ID3v2 tag with nothing behind it", Id3v2Tag(8), Container::Unknown},
        Case{"an ID3 header whose size is no size", std::string("ID3\x03\0\0\x80\0\0\0", 10) + kMp3Frame,
             Container::Unknown},
        Case{"an MP3 frame one byte in", std::string(1, '\0') + kMp3Frame, Container::Unknown}));

TEST(HostKinds, AreTheKindsTheNativeTagsAreOf) {
    EXPECT_EQ(tag_type::Id3v2, tags::HostKindOf(Container::Mp3));
    for (Container c : {Container::Musepack, Container::Ape, Container::WavPack})
        EXPECT_EQ(tag_type::Ape, tags::HostKindOf(c)) << tags::ContainerName(c);
    // The result 0 stands both for known containers whose own tags are of neither kind and for
    // Unknown, so it does not tell the two apart.
    for (Container c : {Container::Flac, Container::OggVorbis, Container::OggOpus, Container::OggFlac, Container::OggSpeex,
                        Container::Mp4, Container::Wav, Container::Unknown})
        EXPECT_EQ(0, tags::HostKindOf(c)) << tags::ContainerName(c);
}

}  // namespace
