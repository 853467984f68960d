// The UTF-8 codec against the Unicode standard's table of well-formed byte sequences, and the
// string conversions built on it, which put U+FFFD in the place of each ill-formed sequence.
#include "common/TextConversion.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zup;

namespace {

using zup::test::Hex;

// Units as hex numbers with spaces between, so that a mismatch can be read whatever the console's
// code page: A and the euro sign give "41 20AC". Empty text gives an empty string.
std::string Units(const std::wstring& w) {
    std::ostringstream s;
    s << std::hex << std::uppercase;
    const char* separator = "";
    for (wchar_t c : w) {
        s << separator << static_cast<unsigned>(static_cast<unsigned short>(c));
        separator = " ";
    }
    return s.str();
}

// ---- the reference: the standard's table, row by row, used for nothing but checking

struct WellFormedRow {
    unsigned first0, first1;    // range of the first byte
    unsigned second0, second1;  // range of the second byte
    int further;                // bytes after the second, each 80..BF
};
// The narrowed second-byte ranges hold the exceptions: E0 from A0 and F0 from 90 shut out overlong
// forms, ED up to 9F shuts out the surrogates, and F4 up to 8F ends at U+10FFFF. No first byte is
// in two rows, and C0, C1 and F5..FF are in none.
const WellFormedRow kWellFormed[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 0}, {0xE0, 0xE0, 0xA0, 0xBF, 1}, {0xE1, 0xEC, 0x80, 0xBF, 1},
    {0xED, 0xED, 0x80, 0x9F, 1}, {0xEE, 0xEF, 0x80, 0xBF, 1}, {0xF0, 0xF0, 0x90, 0xBF, 2},
    {0xF1, 0xF3, 0x80, 0xBF, 2}, {0xF4, 0xF4, 0x80, 0x8F, 2},
};

// Length announced by a lead byte (0 for one that begins nothing).
int Announced(unsigned b) { return b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0; }

// Whether bytes[0..length) form one row of the table.
bool IsWellFormedSequence(const unsigned char* b, int length) {
    for (const WellFormedRow& r : kWellFormed) {
        // The length is compared first, so b[1] is read only when the caller has vouched for at
        // least two bytes.
        if (2 + r.further != length || b[0] < r.first0 || b[0] > r.first1 || b[1] < r.second0 || b[1] > r.second1)
            continue;
        // First bytes belong to one row at most, so once a row matches, a bad later byte settles
        // the answer and no other row need be tried.
        for (int i = 2; i < length; ++i)
            if (b[i] < 0x80 || b[i] > 0xBF) return false;
        return true;
    }
    return false;
}

// Expected units of the decoder (capacity ample): well-formed characters one after the other; a last
// sequence cut off by the end is dropped; anything else fails (returns false).
bool Reference(const unsigned char* b, int n, std::wstring& units) {
    units.clear();
    for (int i = 0; i < n;) {
        if (b[i] < 0x80) {
            units += static_cast<wchar_t>(b[i++]);
            continue;
        }
        // C0, C1 and F5..F7 announce a length although no row of the table holds them. They fail
        // below only when enough bytes follow.
        const int length = Announced(b[i]);
        if (length == 0) return false;
        // This test comes before the one for well-formedness, so the bytes of a cut-off sequence
        // are not examined: 41 42 F5 succeeds with "AB", and so does 41 42 E2 82.
        if (n - i < length) return true;
        if (!IsWellFormedSequence(b + i, length)) return false;
        // The mask keeps the payload bits of the lead byte, and each further byte adds six. For E2
        // 82 AC the mask is 0F: 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is
        // U+20AC.
        std::uint32_t cp = b[i] & (0xFFu >> (length + 1));
        for (int j = 1; j < length; ++j) cp = cp * 64 + (b[i + j] - 0x80u);
        if (cp < 0x10000) {
            units += static_cast<wchar_t>(cp);
        } else {
            // Above U+FFFF the character takes a surrogate pair. U+1F600 less 0x10000 is 0xF600;
            // divided by 0x400 it gives 0x3D with remainder 0x200, hence D83D DE00.
            units += static_cast<wchar_t>(0xD800 + (cp - 0x10000) / 0x400);
            units += static_cast<wchar_t>(0xDC00 + (cp - 0x10000) % 0x400);
        }
        i += length;
    }
    return true;
}

// Expected units of the string conversion: well-formed characters as they are, and one U+FFFD for
// each longest beginning of a row of the table that is not a whole row (at least one byte). Counts
// the substitutions.
std::wstring Substituted(const unsigned char* b, int n, int& substitutions) {
    std::wstring units;
    substitutions = 0;
    for (int i = 0; i < n;) {
        if (b[i] < 0x80) {
            units += static_cast<wchar_t>(b[i++]);
            continue;
        }
        // Stays 0 when no row begins with b[i], as for C0 or a stray continuation byte; one byte
        // is then replaced on its own.
        int longest = 0;
        bool whole = false;
        for (const WellFormedRow& r : kWellFormed) {
            if (b[i] < r.first0 || b[i] > r.first1) continue;
            // The first byte alone is already a beginning of the row. For E2 82 41 the length
            // grows to 2 and stops at 41, so E2 82 becomes one U+FFFD and the A is read afresh;
            // for ED A0 80 it stays 1, because A0 is outside the row's second range.
            int length = 1;
            if (i + 1 < n && b[i + 1] >= r.second0 && b[i + 1] <= r.second1) {
                length = 2;
                while (length < 2 + r.further && i + length < n && b[i + length] >= 0x80 && b[i + length] <= 0xBF) ++length;
            }
            if (length == 2 + r.further) whole = true;
            if (length > longest) longest = length;
        }
        if (whole) {
            std::wstring one;
            // The slice is exactly one whole row, so Reference neither fails nor finds it cut off,
            // and its result needs no check.
            Reference(b + i, longest, one);
            units += one;
            i += longest;
        } else {
            units += L'\xFFFD';
            ++substitutions;
            i += longest > 0 ? longest : 1;
        }
    }
    return units;
}

// Checks the reference itself before the other tests lean on it. A row stands for its first bytes
// times its second bytes times 64 per further byte: C2..DF gives 30 * 64 = 1920, F4 gives 16 * 64
// * 64 = 65536. With the 128 ASCII characters the rows come to 1112064.
TEST(Utf8Reference, TableHoldsEveryScalarValueOnce) {
    std::uint64_t count = 128;
    for (const WellFormedRow& r : kWellFormed) {
        std::uint64_t rows = (r.first1 - r.first0 + 1) * (r.second1 - r.second0 + 1);
        for (int i = 0; i < r.further; ++i) rows *= 64;
        count += rows;
    }
    EXPECT_EQ(count, 0x110000u - 0x800u);  // every code point but the surrogates
}

// Runs the decoder, the string conversion and the check of well-formedness over inputs and compares
// each with the reference; names the first few mismatches.
class DecodeChecker {
public:
    // Input must be short enough for the 8 units of `out`: the callers pass at most four bytes,
    // which decode to four units at most, so the capacity rules of DecodeUtf8 stay out of the
    // comparison.
    void Check(const unsigned char* b, int n) {
        wchar_t out[8];
        std::wstring expected;
        const bool ok = Reference(b, n, expected);
        const int got = DecodeUtf8(b, static_cast<std::size_t>(n), out, 8);
        // On success the count and the units must both agree; on failure only -1 will do. The
        // guard on `got` keeps a negative count from becoming a huge string length.
        const bool same = ok ? got == static_cast<int>(expected.size()) && std::wstring(out, got > 0 ? got : 0) == expected
                             : got == -1;
        ++checked_;
        const std::string input(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
        // The increment stands behind the comparison, so only real mismatches are counted. The
        // three checks share the counter: one input can add up to three, and just the first ten
        // are reported in full, while the total goes on growing.
        if (!same && ++mismatches_ <= 10) {
            ADD_FAILURE() << "input " << Hex(input) << ": expected "
                          << (ok ? "units [" + Units(expected) + "]" : std::string("-1")) << ", got " << got
                          << (got > 0 ? " units [" + Units(std::wstring(out, got)) + "]" : std::string());
        }
        int substitutions = 0;
        const std::wstring substituted = Substituted(b, n, substitutions);
        const std::wstring widened = Widen(input, CP_UTF8);
        if (widened != substituted && ++mismatches_ <= 10)
            ADD_FAILURE() << "input " << Hex(input) << ": Widen gives [" << Units(widened) << "], expected ["
                          << Units(substituted) << "]";
        // Well-formed must mean the same as nothing substituted. A sequence cut off by the end
        // therefore counts as ill-formed here, although DecodeUtf8 merely drops it.
        if (IsWellFormedUtf8(input) != (substitutions == 0) && ++mismatches_ <= 10)
            ADD_FAILURE() << "input " << Hex(input) << ": IsWellFormedUtf8 says " << !(substitutions == 0);
    }
    long long Mismatches() const { return mismatches_; }
    long long Checked() const { return checked_; }

private:
    long long mismatches_ = 0;
    long long checked_ = 0;
};

TEST(DecodeUtf8, AgreesWithTheTableForEveryInputOfUpToThreeBytes) {
    DecodeChecker checker;
    unsigned char b[3];
    for (unsigned x = 0; x < 256; ++x) {
        b[0] = static_cast<unsigned char>(x);
        checker.Check(b, 1);
    }
    for (unsigned x = 0; x < 65536; ++x) {
        b[0] = static_cast<unsigned char>(x >> 8);
        b[1] = static_cast<unsigned char>(x);
        checker.Check(b, 2);
    }
    // All 16777216 three-byte values; with the shorter inputs the checker sees 16843008. The casts
    // keep the low eight bits, so x = 0xE282AC is split into E2, 82 and AC.
    for (unsigned x = 0; x < (1u << 24); ++x) {
        b[0] = static_cast<unsigned char>(x >> 16);
        b[1] = static_cast<unsigned char>(x >> 8);
        b[2] = static_cast<unsigned char>(x);
        checker.Check(b, 3);
    }
    EXPECT_EQ(checker.Mismatches(), 0) << "of " << checker.Checked() << " inputs";
}

TEST(DecodeUtf8, AgreesWithTheTableForFourByteInputs) {
    DecodeChecker checker;
    unsigned char b[4];
    // Every first and last byte against the boundaries of the continuation ranges in between ...
    const unsigned middles[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4, 0xFF};
    for (unsigned first = 0; first < 256; ++first)
        for (unsigned second : middles)
            for (unsigned third : middles)
                for (unsigned last = 0; last < 256; ++last) {
                    b[0] = static_cast<unsigned char>(first);
                    b[1] = static_cast<unsigned char>(second);
                    b[2] = static_cast<unsigned char>(third);
                    b[3] = static_cast<unsigned char>(last);
                    checker.Check(b, 4);
                }
    // ... every four-byte lead with every second byte, and a seeded sample of all inputs.
    for (unsigned first = 0xF0; first <= 0xF7; ++first)
        for (unsigned second = 0; second < 256; ++second)
            for (unsigned rest = 0; rest < 4096; ++rest) {
                b[0] = static_cast<unsigned char>(first);
                b[1] = static_cast<unsigned char>(second);
                // Twelve bits of `rest` spread over two continuation bytes, so both are valid and
                // the outcome hangs on the first two: rest = 4095 gives BF BF.
                b[2] = static_cast<unsigned char>(0x80 | (rest >> 6));
                b[3] = static_cast<unsigned char>(0x80 | (rest & 63));
                checker.Check(b, 4);
            }
    // A fixed seed gives the same four million inputs on each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int i = 0; i < 4000000; ++i) {
        const std::uint32_t v = random();
        std::memcpy(b, &v, 4);
        checker.Check(b, 4);
    }
    EXPECT_EQ(checker.Mismatches(), 0) << "of " << checker.Checked() << " inputs";
}

// `expected` is the decoder's return value: the number of units written, or -1 for ill-formed
// input. `capacity` is the room it is told of, which is less than the buffer really has.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::size_t capacity;
    int expected;
    std::wstring units;
};

TEST(DecodeUtf8, CasesIncludingTheStoppingRules) {
    // Text with a zero byte is built with an explicit length, since a plain literal would end at
    // the zero. The capacity cases show two rules: an ASCII character may take the last unit, but
    // a longer sequence needs one unit more than it writes, so C3 A9 gives 0 units at capacity 1
    // and one at capacity 2.
    const DecodeCase cases[] = {
        {"ASCII and e acute", "\x41\xC3\xA9", 8, 2, L"\x0041\x00E9"},
        {"euro sign", "\xE2\x82\xAC", 8, 1, L"\x20AC"},
        {"emoji as a surrogate pair", "\xF0\x9F\x98\x80", 8, 2, L"\xD83D\xDE00"},
        {"zero byte is a unit", std::string("a\0b", 3), 8, 3, std::wstring(L"a\0b", 3)},
        {"overlong two bytes", "\xC0\x80", 8, -1, L""},
        {"overlong three bytes", "\xE0\x80\x80", 8, -1, L""},
        {"surrogate code point", "\xED\xA0\x80", 8, -1, L""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 8, -1, L""},
        {"lead F5", "\xF5\x80\x80\x80", 8, -1, L""},
        {"lone continuation byte", "\x80", 8, -1, L""},
        {"byte FF", "\xFF", 8, -1, L""},
        {"bad continuation byte", "\xC3\x41", 8, -1, L""},
        {"input ends inside a sequence", "\x41\x42\xE2\x82", 8, 2, L"AB"},
        {"F5 as the last byte is cut off, not checked", "\x41\x42\xF5", 8, 2, L"AB"},
        {"capacity 0", "A", 0, 0, L""},
        {"one ASCII unit fills the capacity", "A", 1, 1, L"A"},
        {"two-byte character needs a spare unit", "\xC3\xA9", 1, 0, L""},
        {"two-byte character with a spare unit", "\xC3\xA9", 2, 1, L"\xE9"},
        {"pair needs a spare unit", "\xF0\x9F\x98\x80", 2, 0, L""},
        {"pair with a spare unit", "\xF0\x9F\x98\x80", 3, 2, L"\xD83D\xDE00"},
        {"stop at capacity before checking continuation", "\xC3\x41", 1, 0, L""},
        {"prefix kept when the next character does not fit", "AB\xC3\xA9", 3, 2, L"AB"},
    };
    for (const DecodeCase& c : cases) {
        wchar_t out[16] = {};
        const int got = DecodeUtf8(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out, c.capacity);
        EXPECT_EQ(got, c.expected) << c.name;
        // The units are compared only when the count is right, so no string is built from a
        // negative or unexpected length.
        if (got >= 0 && got == c.expected) {
            EXPECT_EQ(Units(std::wstring(out, got)), Units(c.units)) << c.name;
        }
    }
}

// Mirrors DecodeCase: `expected` counts bytes written, or is -1 when a surrogate stands where it
// cannot be encoded.
struct EncodeCase {
    const char* name;
    std::wstring units;
    std::size_t capacity;
    int expected;
    std::string bytes;
};

TEST(EncodeUtf8, CasesIncludingTheStoppingRules) {
    // Unlike the decoder, the encoder may fill its capacity exactly: a pair fits in 4 bytes and
    // gives 0 in 3. A character that does not fit is left out whole, and what came before it is
    // kept. A high surrogate at the very end is dropped, while one followed by a letter fails.
    const EncodeCase cases[] = {
        {"e acute", L"\x00E9", 8, 2, "\xC3\xA9"},
        {"euro sign", L"\x20AC", 8, 3, "\xE2\x82\xAC"},
        {"surrogate pair", L"\xD83D\xDE00", 8, 4, "\xF0\x9F\x98\x80"},
        {"lone low surrogate first", L"\xDC00", 8, -1, ""},
        {"lone low surrogate later", L"ab\xDC00", 8, -1, ""},
        {"high surrogate then a letter", L"\xD83D\x0041", 8, -1, ""},
        {"high surrogate as the last unit is dropped", L"ab\xD83D", 8, 2, "ab"},
        {"two-byte character past the capacity", L"\x00E9", 1, 0, ""},
        {"two-byte character exactly fits", L"\x00E9", 2, 2, "\xC3\xA9"},
        {"three-byte character past the capacity", L"A\x20AC", 3, 1, "A"},
        {"four bytes exactly fit", L"\xD83D\xDE00", 4, 4, "\xF0\x9F\x98\x80"},
        {"four bytes past the capacity", L"\xD83D\xDE00", 3, 0, ""},
    };
    for (const EncodeCase& c : cases) {
        unsigned char out[16] = {};
        const int got = EncodeUtf8(c.units.data(), c.units.size(), out, c.capacity);
        EXPECT_EQ(got, c.expected) << c.name;
        if (got >= 0 && got == c.expected) {
            EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), got)), Hex(c.bytes)) << c.name;
        }
    }
}

// Decoding was checked against the table above, so a round trip through it checks the encoder for
// every unit and every surrogate pair.
TEST(EncodeUtf8, EveryCharacterRoundTrips) {
    long long failures = 0;
    const auto check = [&](const wchar_t* units, std::size_t n) {
        unsigned char bytes[8];
        wchar_t back[8];
        const int b = EncodeUtf8(units, n, bytes, sizeof bytes);
        // -2 stands for an encoder that failed or wrote nothing; it can equal neither a unit count
        // nor the decoder's own -1, so the report shows which side went wrong.
        const int u = b > 0 ? DecodeUtf8(bytes, static_cast<std::size_t>(b), back, 8) : -2;
        if (u == static_cast<int>(n) && std::wstring(back, n) == std::wstring(units, n)) return;
        if (++failures <= 10) ADD_FAILURE() << "units [" << Units(std::wstring(units, n)) << "]: encoded " << b << ", decoded " << u;
    };
    for (unsigned v = 1; v < 0x10000; ++v) {
        // A surrogate alone is no character and would not round-trip; the surrogates are covered
        // as pairs below.
        if (v >= 0xD800 && v <= 0xDFFF) continue;
        const wchar_t unit = static_cast<wchar_t>(v);
        check(&unit, 1);
    }
    // 1024 high times 1024 low surrogates: all 1048576 characters above U+FFFF.
    for (unsigned high = 0xD800; high <= 0xDBFF; ++high)
        for (unsigned low = 0xDC00; low <= 0xDFFF; ++low) {
            const wchar_t pair[] = {static_cast<wchar_t>(high), static_cast<wchar_t>(low)};
            check(pair, 2);
        }
    EXPECT_EQ(failures, 0);
}

TEST(Utf8Strings, EmptyTextGivesEmptyText) {
    EXPECT_EQ(Widen("", CP_UTF8), L"");
    // The view has length 0 over text that is not empty, so the conversion must go by the length
    // and not by the terminator.
    EXPECT_EQ(Widen(std::string_view("abc", 0), CP_UTF8), L"");
    EXPECT_EQ(Narrow(L"", CP_UTF8), "");
    EXPECT_TRUE(IsWellFormedUtf8(""));
}

TEST(Utf8Strings, ConvertTheWholeText) {
    EXPECT_EQ(Units(Widen("caf\xC3\xA9 \xF0\x9F\x98\x80", CP_UTF8)), Units(L"caf\x00E9 \xD83D\xDE00"));
    // A zero inside the text is a character like any other and must not end the conversion, in
    // either direction.
    EXPECT_EQ(Widen(std::string("a\0b", 3), CP_UTF8), std::wstring(L"a\0b", 3));
    EXPECT_EQ(Hex(Narrow(L"caf\x00E9 \xD83D\xDE00", CP_UTF8)), Hex("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_EQ(Narrow(std::wstring(L"a\0b", 3), CP_UTF8), std::string("a\0b", 3));
}

// What cannot be read becomes U+FFFD, and the text after it is kept: a value with a stray byte loses
// that byte, not the rest of itself.
TEST(Utf8Strings, IllFormedInputBecomesReplacementCharacters) {
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // unsplit, the c and d after \xFF would become part of the number.
    const struct {
        const char* name;
        std::string bytes;
        std::wstring units;
    } decodes[] = {
        {"a byte no sequence begins with", "ab\xFF" "cd", L"ab\xFFFD" L"cd"},
        {"a Latin-1 byte at the end", "Caf\xE9", L"Caf\xFFFD"},
        {"a stray continuation byte first", "\x80xyz", L"\xFFFDxyz"},
        {"a lead byte without its continuation", "\xC3\x41", L"\xFFFD" L"A"},
        {"a sequence cut off by the end is one character", "x\xF0\x9F\x98", L"x\xFFFD"},
        {"an overlong form is two", "\xC0\xAF", L"\xFFFD\xFFFD"},
        {"a surrogate is three", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
        {"a code point above U+10FFFF is four", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
    };
    for (const auto& c : decodes) EXPECT_EQ(Units(Widen(c.bytes, CP_UTF8)), Units(c.units)) << c.name;
    // Each lone surrogate becomes EF BF BD, the UTF-8 form of U+FFFD. EncodeUtf8 itself fails on
    // such input or drops it; Narrow keeps the rest of the text.
    const struct {
        const char* name;
        std::wstring units;
        std::string bytes;
    } encodes[] = {
        {"a low surrogate", L"ab\xDC00" L"cd", "ab\xEF\xBF\xBD" "cd"},
        {"a high surrogate at the end", L"ab\xD83D", "ab\xEF\xBF\xBD"},
        {"a high surrogate before a letter", L"\xD83D" L"A", "\xEF\xBF\xBD" "A"},
    };
    for (const auto& c : encodes) EXPECT_EQ(Hex(Narrow(c.units, CP_UTF8)), Hex(c.bytes)) << c.name;
}

TEST(Utf8Strings, LongTextsAreConvertedWhole) {
    // Past the 64- and 16-byte steps of the check and the small-string room, with the odd bytes at
    // every distance from the start.
    for (std::size_t at = 0; at < 140; ++at) {
        // 140 letters and one three-byte character make 143 bytes. As `at` stops at 139, at least
        // one letter follows the character.
        std::string text(140, 'x');
        text.insert(at, "\xE6\x9B\xB2");
        EXPECT_TRUE(IsWellFormedUtf8(text)) << at;
        EXPECT_EQ(Narrow(Widen(text, CP_UTF8), CP_UTF8), text) << at;
        // Overwriting the lead byte leaves its two continuation bytes stray, so three
        // substitutions join the 140 letters.
        text[at] = '\xFF';
        EXPECT_FALSE(IsWellFormedUtf8(text)) << at;
        EXPECT_EQ(Widen(text, CP_UTF8).size(), 143u) << "FF, 9B and B2 each become one U+FFFD: " << at;
    }
}

}  // namespace
