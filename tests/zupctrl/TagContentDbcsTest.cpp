// ID3v1 text in a double-byte code page (936): a field is cut between characters, never inside one.
#include "TagLibrary.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zup;

namespace {

// Tags dummy audio with one title per case and compares the 30-byte ID3v1 title field with the
// bytes expected in code page 936. The cases cover a field that fills exactly, one where a
// two-byte character would straddle the end, and a character the code page lacks.
struct CutCase {
    const char* what;
    std::wstring title;
    std::string expected;  // the 30-byte field
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }
};

class DbcsCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(DbcsCut, KeepsWholeCharacters) {
    ASSERT_EQ(936u, ::GetACP()) << "this test needs the Simplified Chinese code page";
    zup::test::TagLibrary library;
    ASSERT_TRUE(library.Loaded());
    const CutCase& c = GetParam();
    const std::string audio(1000, '\x90');
    HRESULT hr = E_UNEXPECTED;
    const std::string out = library.Tag(audio, 1, {{"title", c.title}}, &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(audio.size() + 128, out.size()) << c.what;
    // The title follows the three letters "TAG", hence the offset of 3 past the audio.
    EXPECT_EQ(c.expected, out.substr(audio.size() + 3, 30)) << c.what;
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    while (n-- > 0) r += s;
    return r;
}

std::string Padded(std::string s) {
    // Fills up with NULs: "a" and fourteen characters make 29 bytes, so one NUL stands where half
    // of the fifteenth would have gone.
    s.resize(30, '\0');
    return s;
}

// U+4E2D is 0xD6 0xD0 in code page 936.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbcsCut,
    ::testing::Values(CutCase{"fifteen characters fill the field", std::wstring(16, L'\u4E2D'), Repeat("\xD6\xD0", 15)},
                      CutCase{"a character that would cross the end is left out",
                              L"a" + std::wstring(15, L'\u4E2D'), Padded("a" + Repeat("\xD6\xD0", 14))},
                      CutCase{"characters outside the code page", L"\u0E01\u4E2D", Padded("?\xD6\xD0")}));

}  // namespace
