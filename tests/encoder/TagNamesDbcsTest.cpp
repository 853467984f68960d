// Tag name comparison in a double-byte code page (936): a trail byte is part of its character.
#include "encoder/TagMap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <windows.h>

using namespace zup;

namespace {

struct NameCase {
    const char* what;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
    const char* a;
    const char* b;
    bool equal;
};

class DbcsNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DbcsNames, CompareAsWholeCharacters) {
    ASSERT_EQ(936u, ::GetACP()) << "this test needs the Simplified Chinese code page";
    const NameCase& c = GetParam();
    EXPECT_EQ(c.equal, TagNamesEqual(c.a, c.b)) << c.what;
    EXPECT_EQ(c.equal, TagNamesEqual(c.b, c.a)) << c.what << " (swapped)";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbcsNames,
    ::testing::Values(
        // 0x81 0x41 and 0x81 0x61 are two different characters whose trail bytes are "A" and "a".
        NameCase{"trail bytes that look like letters of another case", "\x81\x41", "\x81\x61", false},
        NameCase{"the same double-byte character", "\x81\x41", "\x81\x41", true},
        NameCase{"ASCII letters beside a double-byte character", "Tag\xB1\xEA\xCC\xE2", "TAG\xB1\xEA\xCC\xE2", true},
        NameCase{"a double-byte character against two single bytes", "\x81\x41", "\x81" "a", false},
        NameCase{"full-width letters of the two cases", "\xA3\xC1", "\xA3\xE1", true},
        NameCase{"a shorter name is not equal", "\xB1\xEA", "\xB1\xEA\xCC\xE2", false},
        NameCase{"a lead byte cut off by the end", "A\x81", "a\x81", true}));

}  // namespace
