// The tag content object of the tagging library stand-in, on streams made here: where each format
// puts its tag, what lands in it, and that the audio between the tags is never touched.
#include "FakeStream.h"
#include "TagLibrary.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <ostream>

#include <objbase.h>

#include <cstring>
#include <map>

using namespace zup;

using zup::ComPtr;
using zup::test::FakeStream;
using zup::test::Fields;
using zup::test::MemoryStream;
using zup::test::StreamBytes;

namespace {

// Tags generated audio through the library and takes the resulting bytes apart by hand, so the
// checks do not lean on the library's own reading of tags. The library is loaded once, on the
// first call here, and shared by the tests. Most checks go from a field list through Tag to
// ExpectLayout or ApeItems, which find the tags by the sizes stored in them. Tag types are bit
// sums: 1 is ID3v1, 4 is APE and 8 is ID3v2. Later tests drive the content object directly for its
// references, fields and failures.
const zup::test::TagLibrary& Library() {
    static zup::test::TagLibrary library;
    return library;
}

class TagContent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Library().Loaded()) << "zupctrl.dll or its exports are missing"; }
    // The result starts as E_UNEXPECTED so that a call which never sets it cannot pass. A failure
    // is recorded but the bytes are still returned, so a caller's own checks run too.
    static std::string Tag(const std::string& bytes, LONG type, const Fields& fields) {
        HRESULT hr = E_UNEXPECTED;
        std::string out = Library().Tag(bytes, type, fields, &hr);
        EXPECT_EQ(S_OK, hr) << "CreateStdContent, tag type " << type;
        return out;
    }
};

// Bytes that stand for encoded audio: no run of them looks like the start of any tag.
std::string Audio(std::size_t size = 5000) {
    std::string a(size, '\0');
    // The fixed seed makes equal sizes give equal bytes, which lets tests call Audio() again
    // instead of keeping a copy.
    unsigned x = 12345;
    for (char& c : a) {
        x = x * 1103515245u + 12345u;
        // The top bit is set in each byte, giving 0x80 to 0xFF, so no ASCII marker such as "TAG",
        // "ID3" or "APETAGEX" can occur.
        c = static_cast<char>(0x80 | (x >> 16 & 0x7F));
    }
    return a;
}

std::string Padded(const std::string& text, std::size_t size) {
    std::string s = text;
    s.resize(size, '\0');
    return s;
}

unsigned long Le32(const std::string& b, std::size_t at) {
    unsigned long v = 0;
    // Runs from the highest byte down: D0 07 00 00 gives 0x7D0, which is 2000. The cast keeps
    // bytes above 0x7F from being sign-extended.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::size_t SyncSafe(const std::string& b, std::size_t at) {
    std::size_t v = 0;
    // Seven bits count in each byte, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257.
    for (int i = 0; i < 4; ++i) v = v << 7 | (static_cast<unsigned char>(b[at + i]) & 0x7F);
    return v;
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    // Moves on by one character after a hit, so overlapping occurrences would count as well.
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// The items of the APE tag that ends `file` (before `trailer` bytes): key -> value bytes.
std::map<std::string, std::string> ApeItems(const std::string& file, std::size_t trailer = 0) {
    std::map<std::string, std::string> items;
    // The footer is the last 32 bytes before the trailer; the file must hold at least trailer + 32
    // bytes, or the subtraction wraps. A trailer of 128 steps over an ID3v1 tag.
    const std::size_t footer = file.size() - trailer - 32;
    if (file.compare(footer, 8, "APETAGEX") != 0) return items;
    // The stored size covers the items and the footer but not the header, so counting back from
    // the footer's end lands on the first item.
    const std::size_t first = footer + 32 - Le32(file, footer + 12);
    std::size_t at = first;
    for (unsigned long i = 0; i < Le32(file, footer + 16); ++i) {
        // An item is a 4-byte value size, 4 bytes of flags, the key, a NUL and the value. TITLE
        // with "Song" takes 8 + 5 + 1 + 4 = 18 bytes, and the next item starts right behind it.
        const unsigned long size = Le32(file, at);
        const std::size_t key = at + 8;
        const std::size_t end = file.find('\0', key);
        items[file.substr(key, end - key)] = file.substr(end + 1, size);
        at = end + 1 + size;
    }
    return items;
}

// The names come in mixed case on purpose, since lookup must not depend on it. Mood has no place
// in ID3v1 and so shows up only in the other kinds.
const Fields kUsual = {{"Title", L"Song"},     {"ARTIST", L"Band"},  {"album", L"Record"},   {"Date", L"2003-05-12"},
                       {"track", L"7/12"},     {"Genre", L"Hard Rock"}, {"Comment", L"nice"}, {"Mood", L"calm"}};

TEST_F(TagContent, Id3v1HoldsTheUsualFieldsInTheirPlaces) {
    const std::string audio = Audio();
    const std::string out = Tag(audio, 1, kUsual);
    // The parts add up to 3 + 3 * 30 + 4 + 28 + 3 = 128 bytes. The last three are the zero that
    // marks a track number, track 7 out of "7/12", and 0x4F, which is 79, the number of Hard Rock.
    const std::string expected = "TAG" + Padded("Song", 30) + Padded("Band", 30) + Padded("Record", 30) + "2003" +
                                 Padded("nice", 28) + std::string("\0\x07\x4F", 3);
    ASSERT_EQ(audio.size() + 128, out.size());
    EXPECT_EQ(audio, out.substr(0, audio.size()));
    EXPECT_EQ(expected, out.substr(audio.size()));
}

struct Id3v1Case {
    const char* what;
    friend void PrintTo(const Id3v1Case& c, std::ostream* os) { *os << c.what; }
    Fields fields;
    std::size_t offset;    // within the 128-byte tag
    std::string expected;  // the bytes there
};

class Id3v1Fields : public TagContent, public ::testing::WithParamInterface<Id3v1Case> {};

TEST_P(Id3v1Fields, AreCutAndCoded) {
    const Id3v1Case& c = GetParam();
    const std::string out = Tag(Audio(), 1, c.fields);
    ASSERT_EQ(Audio().size() + 128, out.size()) << c.what;
    // Compares just as many bytes as the case lists, so a case can look at one field and ignore
    // the rest of the tag.
    EXPECT_EQ(c.expected, out.substr(Audio().size() + c.offset, c.expected.size())) << c.what;
}

// The offsets are title 3, artist 33, album 63, year 93, comment 97, the zero byte 125, track 126
// and genre 127. A genre byte of 0xFF means none. Numbers and years that do not fit are dropped,
// not cut: 300 gives track 0 and "12345" gives four NULs.
INSTANTIATE_TEST_SUITE_P(
    Cases, Id3v1Fields,
    ::testing::Values(
        Id3v1Case{"a long title is cut to 30 bytes", {{"title", std::wstring(40, L'x')}}, 3, std::string(30, 'x') + '\0'},
        Id3v1Case{"text goes in the ANSI code page", {{"artist", L"Caf\u00E9"}}, 33, "Caf\xE9\0"},
        Id3v1Case{"characters outside the code page become question marks", {{"album", L"\u4E2D"}}, 63, "?\0"},
        Id3v1Case{"a date gives its year", {{"year", L"1999-12-31"}}, 93, "1999"},
        Id3v1Case{"without a track the comment keeps to 28 bytes, the track byte 0",
                  {{"comment", std::wstring(31, L'c')}}, 97, std::string(28, 'c') + std::string("\0\0\xFF", 3)},
        Id3v1Case{"track 0 is no track", {{"track", L"0"}, {"comment", std::wstring(31, L'c')}}, 97,
                  std::string(28, 'c') + std::string(2, '\0')},
        Id3v1Case{"a track beyond 255 is no track", {{"track", L"300"}}, 125, std::string("\0\0", 2)},
        Id3v1Case{"a track takes the comment's last two bytes",
                  {{"track", L"12"}, {"comment", std::wstring(31, L'c')}}, 97, std::string(28, 'c') + '\0' + '\x0C'},
        Id3v1Case{"a genre of the table", {{"genre", L"Rock"}}, 127, "\x11"},
        Id3v1Case{"a genre of the table's later part", {{"genre", L"Synthpop"}}, 127, "\x93"},
        Id3v1Case{"a genre spelt otherwise than the table is none", {{"genre", L"rock"}}, 127, "\xFF"},
        Id3v1Case{"a genre the table lacks is none", {{"genre", L"Chiptune"}}, 127, "\xFF"},
        Id3v1Case{"a year from a date", {{"date", L"2003-05-12"}}, 93, "2003"},
        Id3v1Case{"a year beyond four digits is none", {{"year", L"12345"}}, 93, std::string(4, '\0')}));

TEST_F(TagContent, ApeTagFollowsTheAudioWithHeaderItemsAndFooter) {
    const std::string audio = Audio();
    Fields fields = kUsual;
    // APE keys are at least two characters of printable ASCII, so this name and the one-letter
    // name below must be missing from the items.
    fields.push_back({"Stimmung\xE4", L"not a valid key"});
    fields.push_back({"X", L"too short a key"});
    fields.push_back({"Lyrics", L"\u4E2D\u6587 \U0001F3B5"});
    const std::string out = Tag(audio, 4, fields);
    // Header and footer alone take 64 bytes; the check also keeps the substr calls below in range.
    ASSERT_GT(out.size(), audio.size() + 64);
    EXPECT_EQ(audio, out.substr(0, audio.size()));

    const std::string header = out.substr(audio.size(), 32);
    const std::string footer = out.substr(out.size() - 32);
    EXPECT_EQ("APETAGEX", header.substr(0, 8));
    EXPECT_EQ("APETAGEX", footer.substr(0, 8));
    EXPECT_EQ(2000u, Le32(footer, 8));
    EXPECT_EQ(out.size() - audio.size() - 32, Le32(footer, 12)) << "size counts items and footer";
    // Bit 31 says that the tag has a header and bit 29 that this block is the header, so the
    // footer carries bit 31 alone.
    EXPECT_EQ(0xA0000000u, Le32(header, 20)) << "header flags";
    EXPECT_EQ(0x80000000u, Le32(footer, 20)) << "footer flags";
    // These twelve bytes are version, size and item count; the flags after them must differ and
    // are left out.
    EXPECT_EQ(header.substr(8, 12), footer.substr(8, 12)) << "header and footer agree";

    // TagLib's item keys: the usual fields in upper case (the date as YEAR, the track as TRACK),
    // other names in upper case too; a name that is no valid key is left out.
    const std::map<std::string, std::string> expected = {
        {"TITLE", "Song"},  {"ARTIST", "Band"},   {"ALBUM", "Record"}, {"YEAR", "2003-05-12"},
        {"TRACK", "7/12"},  {"GENRE", "Hard Rock"}, {"COMMENT", "nice"}, {"MOOD", "calm"},
        {"LYRICS", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5"}};
    EXPECT_EQ(expected, ApeItems(out));
    // ApeItems keeps one entry per key, so the stored count is what would show an item written
    // twice.
    EXPECT_EQ(expected.size(), Le32(footer, 16));
}

TEST_F(TagContent, Id3v2PrecedesTheAudioWithUnicodeTextFrames) {
    const std::string audio = Audio();
    const std::string out = Tag(audio, 8, {{"title", L"\u4E2D\u6587"}, {"Occasion", L"calm"}});
    ASSERT_GT(out.size(), audio.size() + 10);
    EXPECT_EQ(std::string("ID3\x04\x00\x00", 6), out.substr(0, 6)) << "version 2.4, no flags";
    // The size in the header leaves out the header's own ten bytes.
    const std::size_t tag = 10 + SyncSafe(out, 6);
    ASSERT_EQ(audio.size() + tag, out.size());
    EXPECT_EQ(audio, out.substr(tag));
    // Text frames in UTF-8 (encoding byte 3).
    EXPECT_NE(std::string::npos, out.find(std::string("TIT2\0\0\0\x07\0\0\x03\xE4\xB8\xAD\xE6\x96\x87", 17)));
    // The frame size 0x0E is one encoding byte, eight for OCCASION, a NUL and four for calm. The
    // name is stored in upper case though it was given as "Occasion".
    EXPECT_NE(std::string::npos, out.find(std::string("TXXX\0\0\0\x0E\0\0\x03OCCASION\0calm", 24)))
        << "a name without a frame of its own goes into a user text frame";
}

// Where the audio must be found in a file tagged with `type`, and the tags around it.
void ExpectLayout(const std::string& out, const std::string& audio, LONG type, const char* what) {
    // Walks the file from front to back: each kind asked for moves the offset past its tag, and at
    // the end the offset must equal the file size. A failed ASSERT returns from this helper only,
    // so the calling test goes on.
    std::size_t at = 0;
    if (type & 8) {
        ASSERT_EQ(0u, out.compare(0, 3, "ID3")) << what;
        at = 10 + SyncSafe(out, 6);
    }
    // Stops here if a wrong tag size points past the end, where substr would throw.
    ASSERT_LE(at + audio.size(), out.size()) << what;
    EXPECT_EQ(audio, out.substr(at, audio.size())) << what << ": the audio moved or changed";
    std::size_t end = at + audio.size();
    if (type & 4) {
        EXPECT_EQ(0u, out.compare(end, 8, "APETAGEX")) << what << ": APE header right after the audio";
        // The size leaves out the 32-byte header, which is added here.
        end += 32 + Le32(out, end + 12);
    }
    if (type & 1) {
        EXPECT_EQ(0u, out.compare(end, 3, "TAG")) << what << ": ID3v1 after the audio and APE";
        end += 128;
    }
    EXPECT_EQ(out.size(), end) << what << ": nothing else in the file";
    // Occurrences in the audio itself are subtracted, since the look-alike cases put tag markers
    // into it on purpose. An APE tag counts twice below, once for its header and once for its
    // footer.
    EXPECT_EQ(type & 8 ? 1u : 0u, Count(out, "ID3\x04") - Count(audio, "ID3\x04")) << what;
    EXPECT_EQ(type & 4 ? 2u : 0u, Count(out, "APETAGEX") - Count(audio, "APETAGEX")) << what;
}

class TagTypes : public TagContent, public ::testing::WithParamInterface<LONG> {};

TEST_P(TagTypes, ReplaceTheirOwnTagsInsteadOfPilingThemUp) {
    const LONG type = GetParam();
    const std::string audio = Audio();
    const std::string once = Tag(audio, type, kUsual);
    ExpectLayout(once, audio, type, "tagged once");
    // Equal bytes, not just an equal layout: tagging again with the same fields must add no
    // padding and reorder nothing.
    EXPECT_EQ(once, Tag(once, type, kUsual)) << "the same tags again change nothing";

    const Fields other = {{"Title", L"Another, much longer title than before"}, {"Artist", L"Somebody"}};
    const std::string twice = Tag(once, type, other);
    ExpectLayout(twice, audio, type, "tagged again");
    if (type & 4) {
        // With ID3v1 in the type as well, its 128 bytes stand behind the APE footer and have to be
        // skipped.
        const auto items = ApeItems(twice, type & 1 ? 128 : 0);
        EXPECT_EQ(2u, items.size()) << "the old APE items are gone";
    }
}

TEST_P(TagTypes, WithNoFieldLeaveTheFileAsItIs) {
    const std::string audio = Audio();
    EXPECT_EQ(audio, Tag(audio, GetParam(), {}));
    // The empty value under another spelling removes the title set just before, so no field is
    // left and no tag may be written.
    EXPECT_EQ(audio, Tag(audio, GetParam(), {{"Title", L"x"}, {"TITLE", L""}})) << "a field set and removed";
    // Type 13 is 8 + 4 + 1, all three kinds. An empty field list must not strip existing tags
    // either, whether or not their kind is asked for.
    const std::string tagged = Tag(audio, 13, kUsual);
    EXPECT_EQ(tagged, Tag(tagged, GetParam(), {}));
}

// Each kind alone, then 5 as APE with ID3v1, 9 as ID3v2 with ID3v1, and 13 as all three.
INSTANTIATE_TEST_SUITE_P(Values, TagTypes, ::testing::Values(1, 4, 5, 8, 9, 13));

TEST_F(TagContent, TagsOfKindsNotAskedForAreKept) {
    const std::string audio = Audio();
    const std::string both = Tag(audio, 9, kUsual);  // ID3v2 and ID3v1
    // The APE tag has to go in between the audio and the existing ID3v1 tag, which must stay the
    // last 128 bytes.
    const std::string withApe = Tag(both, 4, {{"Title", L"APE only"}});
    const std::size_t head = 10 + SyncSafe(both, 6);
    EXPECT_EQ(both.substr(0, head + audio.size()), withApe.substr(0, head + audio.size())) << "ID3v2 and audio kept";
    EXPECT_EQ(both.substr(both.size() - 128), withApe.substr(withApe.size() - 128)) << "ID3v1 kept, still last";
    EXPECT_EQ((std::map<std::string, std::string>{{"TITLE", "APE only"}}), ApeItems(withApe, 128));
    ExpectLayout(withApe, audio, 13, "APE added between");
}

TEST_F(TagContent, ARewrittenId3v2KeepsTheAudioInPlaceWhenItFits) {
    const std::string audio = Audio();
    const std::string first = Tag(audio, 8, {{"Title", L"A title of some length"}, {"Comment", L"words"}});
    const std::string second = Tag(first, 8, {{"Title", L"Short"}});
    // Equal sizes mean that the shorter tag still takes up the room of the old one, so the audio
    // need not move.
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(audio, second.substr(second.size() - audio.size()));
}

struct LookAlike {
    const char* what;
    friend void PrintTo(const LookAlike& c, std::ostream* os) { *os << c.what; }
    std::string head;
    std::string tail;
};

class LookAlikes : public TagContent, public ::testing::WithParamInterface<LookAlike> {};

// Bytes that only resemble a tag are audio: they must come through whole, with the new tags around.
TEST_P(LookAlikes, StayAudio) {
    const LookAlike& c = GetParam();
    // A false ID3 header goes in front and a false APE footer behind, the places where a real tag
    // would be looked for.
    const std::string audio = c.head + Audio() + c.tail;
    ExpectLayout(Tag(audio, 13, kUsual), audio, 13, c.what);
}

std::string ApeFooter(unsigned long version, unsigned long size, unsigned long flags) {
    std::string f = "APETAGEX";
    // Little-endian fields in the order version, size, item count and flags: 2000 becomes D0 07 00
    // 00. With the 8-byte marker and 8 reserved zeros the footer comes to 32 bytes.
    for (unsigned long v : {version, size, 0ul, flags})
        for (int i = 0; i < 4; ++i) f += static_cast<char>(v >> (8 * i) & 0xFF);
    return f + std::string(8, '\0');
}

// Each entry breaks one rule of a real tag. Four 0x7F bytes, for example, claim 268435455 bytes,
// far beyond the roughly 5000 there are, and a size of 64 points back to a header place that holds
// plain audio.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookAlikes,
    ::testing::Values(
        LookAlike{"an ID3 header with a size byte above 127", std::string("ID3\x03\x00\x00\x00\x00\x01\x80", 10), ""},
        LookAlike{"an ID3 header larger than the file", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10), ""},
        LookAlike{"an ID3 header of an unknown version", std::string("ID3\x07\x00\x00\x00\x00\x00\x10", 10), ""},
        LookAlike{"an APE footer larger than the file", "", ApeFooter(2000, 0x7FFFFFFF, 0x80000000u)},
        LookAlike{"an APE footer whose header is missing", "", ApeFooter(2000, 64, 0x80000000u)},
        LookAlike{"an APE header where the footer should be", "", ApeFooter(2000, 32, 0xA0000000u)},
        LookAlike{"an APE footer of an unknown version", "", ApeFooter(3000, 32, 0)}));

struct Refusal {
    const char* what;
    friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }
    LONG type;
    bool emptyStream;
    HRESULT expected;
};

class Refusals : public TagContent, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, MakeNoContentObject) {
    const Refusal& c = GetParam();
    IStream* stream = MemoryStream(c.emptyStream ? std::string() : Audio());
    // A pointer that is not null, so the check below proves that the refusing call cleared it.
    ITagContent* content = reinterpret_cast<ITagContent*>(1);
    BYTE reserved[8] = {};
    EXPECT_EQ(c.expected, Library().createStdContent(stream, c.type, &content, reserved)) << c.what;
    EXPECT_EQ(nullptr, content) << c.what;
    // A refusal must also leave the stream's bytes alone.
    EXPECT_EQ(c.emptyStream ? std::string() : Audio(), StreamBytes(stream)) << c.what;
    stream->Release();
}

// Bits 2 and 16 name no kind. The empty stream comes with a valid type, so its error can only stem
// from the missing data.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(Refusal{"tag type 0", 0, false, E_INVALIDARG},
                      Refusal{"a tag type of unknown bits only", 2 | 16, false, E_INVALIDARG},
                      Refusal{"a file the encoder never wrote", 1, true, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)}));

TEST_F(TagContent, RefusesNullPointers) {
    IStream* stream = MemoryStream(Audio());
    ITagContent* content = nullptr;
    EXPECT_EQ(E_POINTER, Library().createStdContent(nullptr, 1, &content, nullptr));
    EXPECT_EQ(nullptr, content);
    EXPECT_EQ(E_POINTER, Library().createStdContent(stream, 1, nullptr, nullptr));
    stream->Release();
}

TEST_F(TagContent, HoldsTheStreamUntilReleased) {
    IStream* stream = MemoryStream(Audio());
    ITagContent* content = nullptr;
    ASSERT_EQ(S_OK, Library().createStdContent(stream, 5, &content, nullptr));
    // Release returns the count that remains, so this pair reads it without changing it: one
    // reference is the test's, the other the content object's.
    stream->AddRef();
    EXPECT_EQ(2u, stream->Release()) << "the content object's own reference";
    content->Release();
    stream->AddRef();
    EXPECT_EQ(1u, stream->Release());
    stream->Release();
}

TEST_F(TagContent, FieldsAreSetReplacedAndRemovedByNameInAnyCase) {
    IStream* stream = MemoryStream(Audio());
    ITagContent* content = nullptr;
    ASSERT_EQ(S_OK, Library().createStdContent(stream, 4, &content, nullptr));
    EXPECT_EQ(E_POINTER, content->SetField(nullptr, L"x"));
    EXPECT_EQ(E_INVALIDARG, content->SetField("", L"x")) << "an empty name";
    // One character over the limit of 1048576; a value of exactly that length is accepted in a
    // later test.
    const std::wstring overlong((1u << 20) + 1, L'x');
    EXPECT_EQ(E_INVALIDARG, content->SetField("Lyrics", overlong.c_str())) << "an overlong value";
    EXPECT_EQ(S_OK, content->SetField("title", L"first"));
    EXPECT_EQ(S_OK, content->SetField("TITLE", L"second"));
    EXPECT_EQ(S_OK, content->SetField("Mood", L"calm"));
    // A null value removes the field, and the lower-case name finds the one set as "Mood".
    EXPECT_EQ(S_OK, content->SetField("mood", nullptr));
    EXPECT_EQ(S_OK, content->SetField("Genre", L"Jazz"));
    EXPECT_EQ(S_OK, content->RemoveField("GENRE"));
    // Removing a field that is already gone is no error but reports S_FALSE.
    EXPECT_EQ(S_FALSE, content->RemoveField("Genre"));
    ULONG count = 0;
    EXPECT_EQ(S_OK, content->GetCount(&count));
    EXPECT_EQ(1u, count);
    LPWSTR value = nullptr;
    ASSERT_EQ(S_OK, content->GetField("Title", &value));
    EXPECT_STREQ(L"second", value);
    ::CoTaskMemFree(value);
    EXPECT_EQ(S_FALSE, content->GetField("Mood", &value));
    EXPECT_EQ(nullptr, value);
    // The stream is examined only after this release, because the tag must be in it by then. The
    // test's own reference keeps the stream alive for that.
    content->Release();
    EXPECT_EQ((std::map<std::string, std::string>{{"TITLE", "second"}}), ApeItems(StreamBytes(stream)));
    stream->Release();
}

TEST_F(TagContent, VeryLongValuesAreWrittenWhereTheFormatHasRoom) {
    const std::string audio = Audio();
    const std::wstring value(1u << 20, L'\u00E9');
    const std::string out = Tag(audio, 13, {{"Title", value}});
    ExpectLayout(out, audio, 13, "a title of a million characters");
    // 125 from the end is 128 minus the three letters of "TAG". The character is one byte in the
    // ANSI code page but two in UTF-8, so the APE value below has 2097152 bytes.
    EXPECT_EQ(std::string(30, '\xE9'), out.substr(out.size() - 125, 30)) << "ID3v1 title cut to 30 bytes";
    EXPECT_EQ(2u << 20, ApeItems(out, 128)["TITLE"].size()) << "APE item in UTF-8";
}

TEST_F(TagContent, OnAFileTheTagsGrowAndShrinkAroundTheSameAudio) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"track.mp3";
    const std::string audio = Audio();
    ASSERT_TRUE(zup::test::WriteFileBytes(path, audio));
    // TagStream releases the only reference to the stream, which closes the file before it is read
    // back. Each call opens the file anew, so the second run meets the tags of the first as it
    // would any tagged file.
    const auto tagFile = [&](LONG type, const Fields& fields) {
        IStream* stream = nullptr;
        EXPECT_EQ(S_OK, Library().createStreamOnFile(path.c_str(), kStreamOpenReadWrite, &stream));
        if (stream) {
            EXPECT_EQ(S_OK, Library().TagStream(stream, type, fields));
        }
        return zup::test::ReadFileBytes(path);
    };
    Fields many = kUsual;
    many.push_back({"Lyrics", std::wstring(3000, L'l')});
    const std::string grown = tagFile(13, many);
    ExpectLayout(grown, audio, 13, "all kinds on a file");
    const std::string shrunk = tagFile(13, {{"Title", L"T"}});
    ExpectLayout(shrunk, audio, 13, "fewer fields on a file");
    EXPECT_LT(shrunk.size(), grown.size());
    // Tagging the grown bytes in memory must give the same file, so a file stream and a memory
    // stream are shown to behave alike.
    EXPECT_EQ(Tag(grown, 13, {{"Title", L"T"}}), shrunk) << "the file holds what the same rewrite in memory gives";
}

struct Failure {
    const char* what;
    friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.what; }
    LONG type;
    bool failWrite;
    bool failSetSize;
};

class FailedRewrite : public TagContent, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedRewrite, LeavesTheFileAsItWas) {
    const Failure& c = GetParam();
    // All three kinds with many fields are in place beforehand, so the one short title below makes
    // for a smaller tag.
    const std::string before = Tag(Audio(), 13, kUsual);  // shrinking needs SetSize
    FakeStream stream;
    stream.inner = ComPtr<IStream>::Adopt(MemoryStream(before));
    if (c.failWrite) stream.failWriteAbove = 1;
    stream.failSetSize = c.failSetSize;
    stream.AddRef();  // the reference that TagStream hands on
    // S_OK although the rewrite fails: TagStream reports only whether the content object was made,
    // and the failure shows in the bytes alone.
    EXPECT_EQ(S_OK, Library().TagStream(&stream, c.type, {{"Title", L"T"}}));
    // Reads the wrapped stream directly, past the failures set on the outer one.
    EXPECT_EQ(before, StreamBytes(stream.inner.Get())) << c.what;
    EXPECT_EQ(stream.References(), 1) << "the library let the stream go";
}

// Type 5 rewrites the tags behind the audio, and type 8 the one in front of it.
INSTANTIATE_TEST_SUITE_P(Cases, FailedRewrite,
                         ::testing::Values(Failure{"a write fails at the end of the file", 5, true, false},
                                           Failure{"a write fails while the audio moves", 8, true, false},
                                           Failure{"the stream cannot change its size", 5, false, true}));

}  // namespace
