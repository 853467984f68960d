// The host stand-in's reading of a WAV file's LIST/INFO chunk into track tags.
#include "TestPaths.h"
#include "WavBytes.h"
#include "WavInfoTags.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zup;
using namespace zup::host;

namespace {

using zup::test::Le32;
using zup::test::RiffWave;
using zup::test::WavChunk;

// The list type is passed as the start of the chunk's body, so its four bytes count toward the
// LIST size, ahead of the first item.
std::string Info(const std::string& items) { return WavChunk("LIST", "INFO" + items); }

// PCM, 2 channels, 44100 Hz, 176400 bytes a second, 4 bytes a frame, 16 bits. The length 16 must
// be given: the second byte is zero and would otherwise end the string after one byte.
const std::string kFmt = WavChunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));
const std::string kData = WavChunk("data", std::string(400, '\x11'));

struct InfoCase {
    const char* what;
    std::string file;
    TrackTags expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name for a
    // parameter, not the raw bytes of the struct.
    friend void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.what; }
};

class WavInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(WavInfo, GivesTheTrackTags) {
    const InfoCase& c = GetParam();
    zup::test::TempDir dir;
    // Must stop the test on failure: a missing file gives no tags, so the cases that expect none
    // would pass without having read anything.
    ASSERT_TRUE(zup::test::WriteFileBytes(dir / L"in.wav", c.file));
    EXPECT_EQ(c.expected, ReadWavInfoTags(dir / L"in.wav")) << c.what;
}

// INAM's length of 5 counts its closing zero, which must not reach the title. ISFT has no tag
// name, so the expected tags leave it out.
const std::string kAllItems = WavChunk("INAM", std::string("Song\0", 5)) + WavChunk("IART", "Band") +
                              WavChunk("IPRD", "Record") + WavChunk("ICRD", "2003-05-12") + WavChunk("IGNR", "Rock") +
                              WavChunk("ICMT", "nice") + WavChunk("ITRK", "7") + WavChunk("ISFT", "some writer");

// Broken sizes are written by hand with Le32. IART claims 1000 bytes where 3 follow, yet the title
// before it is kept; the data chunk claims 0x7FFFFFF0, so the list behind its 40 bytes must stay
// unseen. A lone E9 at the end of a text is not valid UTF-8, which makes that case ANSI.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavInfo,
    ::testing::Values(
        InfoCase{"every item with a tag name, in file order",
                 RiffWave(kFmt + Info(kAllItems) + kData),
                 {{"title", L"Song"}, {"artist", L"Band"}, {"album", L"Record"}, {"date", L"2003-05-12"},
                  {"genre", L"Rock"}, {"comment", L"nice"}, {"track", L"7"}}},
        InfoCase{"the part item is the track number", RiffWave(kFmt + Info(WavChunk("IPRT", "3/9")) + kData),
                 {{"track", L"3/9"}}},
        InfoCase{"a list behind the data", RiffWave(kFmt + kData + Info(WavChunk("INAM", "Late"))), {{"title", L"Late"}}},
        InfoCase{"odd sizes are padded", RiffWave(kFmt + Info(WavChunk("INAM", "odd") + WavChunk("IART", "next")) + kData),
                 {{"title", L"odd"}, {"artist", L"next"}}},
        InfoCase{"UTF-8 text", RiffWave(kFmt + Info(WavChunk("INAM", "\xE4\xB8\xAD\xE6\x96\x87")) + kData), {{"title", L"\u4E2D\u6587"}}},
        InfoCase{"ANSI text", RiffWave(kFmt + Info(WavChunk("INAM", "Caf\xE9")) + kData), {{"title", L"Caf\u00E9"}}},
        InfoCase{"empty items are left out", RiffWave(kFmt + Info(WavChunk("INAM", std::string(2, '\0'))) + kData), {}},
        InfoCase{"no list", RiffWave(kFmt + kData), {}},
        InfoCase{"a list of another type", RiffWave(kFmt + WavChunk("LIST", "adtl" + WavChunk("INAM", "no")) + kData), {}},
        InfoCase{"an item larger than its list ends the list",
                 RiffWave(kFmt + Info(WavChunk("INAM", "kept") + "IART" + Le32(1000) + "lie") + kData),
                 {{"title", L"kept"}}},
        InfoCase{"a chunk larger than the file ends the walk",
                 RiffWave(kFmt + "data" + Le32(0x7FFFFFF0) + std::string(40, '\0') + Info(WavChunk("INAM", "hidden"))),
                 {}},
        InfoCase{"not a WAV file", "RIFX" + Le32(20) + "WAVE" + Info(WavChunk("INAM", "no")), {}},
        InfoCase{"a file of three bytes", "RIF", {}}));

// A file that can't be opened gives the same empty result as one without a list, so callers can't
// tell the two apart by the tags.
TEST(WavInfoFile, ThatDoesNotExistGivesNoTags) {
    zup::test::TempDir dir;
    EXPECT_TRUE(ReadWavInfoTags(dir / L"missing.wav").empty());
}

}  // namespace
