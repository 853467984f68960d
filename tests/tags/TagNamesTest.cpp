// Which property key each host name gives, and the pairs as one property map.
#include "tags/TagNames.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zup;

namespace {

// Pairs a host's field name with the property key expected for it. The value-parameterised suite
// feeds each pair to PropertyKey, and the plain tests below cover letters outside ASCII and the
// merging of pairs in ToProperties.
struct NameCase {
    const wchar_t* name;
    const char* key;
    // GoogleTest finds this by argument lookup and shows the key for a failing case.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.key; }
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, GiveTheirFieldsKey) {
    EXPECT_EQ(TagLib::String(GetParam().key), tags::PropertyKey(GetParam().name)) << tags::PropertyKey(GetParam().name).to8Bit(true);
}

INSTANTIATE_TEST_SUITE_P(
    Usual, Names,
    ::testing::Values(NameCase{L"Title", "TITLE"}, NameCase{L"ARTIST", "ARTIST"}, NameCase{L"album", "ALBUM"},
                      NameCase{L"Album Artist", "ALBUMARTIST"}, NameCase{L"AlbumArtist", "ALBUMARTIST"},
                      NameCase{L"album_artist", "ALBUMARTIST"}, NameCase{L"Track", "TRACKNUMBER"},
                      NameCase{L"TrackNumber", "TRACKNUMBER"}, NameCase{L"Disc", "DISCNUMBER"},
                      NameCase{L"disk", "DISCNUMBER"}, NameCase{L"Year", "DATE"}, NameCase{L"Date", "DATE"},
                      NameCase{L"Genre", "GENRE"}, NameCase{L"Comment", "COMMENT"}, NameCase{L"Composer", "COMPOSER"},
                      NameCase{L"Publisher", "LABEL"}, NameCase{L"Encoded By", "ENCODEDBY"}));

// Only whole names are mapped: "Tracks" does not become TRACKNUMBER, and "my field" is upper-cased
// with its space kept.
INSTANTIATE_TEST_SUITE_P(
    Others, Names,
    ::testing::Values(NameCase{L"Occasion", "OCCASION"}, NameCase{L"my field", "MY FIELD"},
                      NameCase{L"Tracks", "TRACKS"}, NameCase{L"Title2", "TITLE2"}));

TEST(Names, OutsideAsciiKeepTheirLetters) {
    // Upper-casing stops at ASCII: the final U+00E4 stays small.
    EXPECT_EQ(TagLib::String(L"STIMMUNG\u00E4"), tags::PropertyKey(L"Stimmung\u00E4"));
    EXPECT_EQ(TagLib::String(L"\u6C14\u6C1B"), tags::PropertyKey(L"\u6C14\u6C1B"));
}

TEST(Properties, HoldOneValuePerKeyTheLaterPairWinning) {
    // Five pairs leave three keys: "Year" and "DATE" both give DATE, where 2003-05-12 replaces
    // 1999, and the pair without a name is dropped.
    const TagLib::PropertyMap p = tags::ToProperties(
        {{L"Year", L"1999"}, {L"Title", L"A \U0001F3B5"}, {L"DATE", L"2003-05-12"}, {L"", L"no name"}, {L"Occasion", L"x"}});
    EXPECT_EQ(3u, p.size()) << p.toString().to8Bit(true);
    EXPECT_EQ(TagLib::StringList(TagLib::String(L"2003-05-12")), p["DATE"]);
    EXPECT_EQ(TagLib::StringList(TagLib::String(L"A \U0001F3B5")), p["TITLE"]) << "every UTF-16 unit kept";
    EXPECT_EQ(TagLib::StringList(TagLib::String(L"x")), p["OCCASION"]);
}

}  // namespace
