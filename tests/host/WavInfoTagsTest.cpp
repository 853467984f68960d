// The host stand-in's reading of a WAV file's LIST/INFO chunk into track tags.
#include "TestPaths.h"
#include "WavInfoTags.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

std::string Le32(std::size_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(body.size()) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Info(const std::string& items) { return Chunk("LIST", "INFO" + items); }

const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));
const std::string kData = Chunk("data", std::string(400, '\x11'));

std::string Wav(const std::string& chunks) { return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks; }

struct InfoCase {
    const char* what;
    std::string file;
    TrackTags expected;
    friend void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.what; }
};

class WavInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(WavInfo, GivesTheTrackTags) {
    const InfoCase& c = GetParam();
    zup_test::TempDir dir;
    ASSERT_TRUE(zup_test::WriteFileBytes(dir / L"in.wav", c.file));
    EXPECT_EQ(c.expected, ReadWavInfoTags(dir / L"in.wav")) << c.what;
}

const std::string kAllItems = Chunk("INAM", std::string("Song\0", 5)) + Chunk("IART", "Band") +
                              Chunk("IPRD", "Record") + Chunk("ICRD", "2003-05-12") + Chunk("IGNR", "Rock") +
                              Chunk("ICMT", "nice") + Chunk("ITRK", "7") + Chunk("ISFT", "some writer");

INSTANTIATE_TEST_SUITE_P(
    Cases, WavInfo,
    ::testing::Values(
        InfoCase{"every item with a tag name, in file order",
                 Wav(kFmt + Info(kAllItems) + kData),
                 {{"title", L"Song"}, {"artist", L"Band"}, {"album", L"Record"}, {"date", L"2003-05-12"},
                  {"genre", L"Rock"}, {"comment", L"nice"}, {"track", L"7"}}},
        InfoCase{"the part item is the track number", Wav(kFmt + Info(Chunk("IPRT", "3/9")) + kData),
                 {{"track", L"3/9"}}},
        InfoCase{"a list behind the data", Wav(kFmt + kData + Info(Chunk("INAM", "Late"))), {{"title", L"Late"}}},
        InfoCase{"odd sizes are padded", Wav(kFmt + Info(Chunk("INAM", "odd") + Chunk("IART", "next")) + kData),
                 {{"title", L"odd"}, {"artist", L"next"}}},
        InfoCase{"UTF-8 text", Wav(kFmt + Info(Chunk("INAM", "\xE4\xB8\xAD\xE6\x96\x87")) + kData), {{"title", L"\u4E2D\u6587"}}},
        InfoCase{"ANSI text", Wav(kFmt + Info(Chunk("INAM", "Caf\xE9")) + kData), {{"title", L"Caf\u00E9"}}},
        InfoCase{"empty items are left out", Wav(kFmt + Info(Chunk("INAM", std::string(2, '\0'))) + kData), {}},
        InfoCase{"no list", Wav(kFmt + kData), {}},
        InfoCase{"a list of another type", Wav(kFmt + Chunk("LIST", "adtl" + Chunk("INAM", "no")) + kData), {}},
        InfoCase{"an item larger than its list ends the list",
                 Wav(kFmt + Info(Chunk("INAM", "kept") + "IART" + Le32(1000) + "lie") + kData),
                 {{"title", L"kept"}}},
        InfoCase{"a chunk larger than the file ends the walk",
                 Wav(kFmt + "data" + Le32(0x7FFFFFF0) + std::string(40, '\0') + Info(Chunk("INAM", "hidden"))),
                 {}},
        InfoCase{"not a WAV file", "RIFX" + Le32(20) + "WAVE" + Info(Chunk("INAM", "no")), {}},
        InfoCase{"a file of three bytes", "RIF", {}}));

TEST(WavInfoFile, ThatDoesNotExistGivesNoTags) {
    zup_test::TempDir dir;
    EXPECT_TRUE(ReadWavInfoTags(dir / L"missing.wav").empty());
}

}  // namespace
