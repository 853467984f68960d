// Which encoding a document is read in: what its bytes say (a UTF-16 byte-order mark, a declaration
// naming UTF-8 or GB2312 in any letter case), and without a word of it UTF-8 when the text is
// well-formed UTF-8, else the ANSI code page. Built twice, run under code pages 1252 and 936; each
// case names the code page it expects, or runs under both.
#include "xml/XmlDocument.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup;

namespace {

using zup::test::Hex;

// Marks a row that holds in both builds; GetACP does not return zero for a running process.
constexpr UINT kAny = 0;

// A row for the other code page is passed over silently, so an ANSI-dependent expectation is
// checked in one build only.
bool Runs(UINT acp) { return acp == kAny || acp == ::GetACP(); }

// `text` in UTF-16 after its byte-order mark, little- or big-endian.
std::string Utf16File(const std::wstring& text, bool bigEndian = false) {
    // The mark has no zero byte, so building the string from a plain literal keeps both of its
    // bytes.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t unit : text) {
        // U+66F2 splits into low F2 and high 66, written F2 66 in little-endian and 66 F2 in
        // big-endian. A character beyond U+FFFF is two units here: their order stays, and just the
        // bytes inside each are swapped.
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        // The braces make a string of exactly these two characters, zero bytes included: 'a' in
        // little-endian adds 61 00.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    // The result is full of zero bytes, so it must travel as a std::string with its length; as a C
    // string it would end after the first ASCII character.
    return bytes;
}

// Guards the tables below: under an unexpected code page their ANSI rows would be skipped and
// prove nothing.
TEST(XmlEncoding, TheProcessRunsUnderTheExpectedCodePage) { EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP)); }

// The rows without an encoding use bytes that are not well-formed UTF-8, so they settle the ANSI
// reading alone. Undeclared text that is UTF-8 is covered by the parsing table below.
TEST(XmlEncoding, ToTreeTextByDocumentEncoding) {
    const struct {
        UINT acp;
        int encoding;
        const char* raw;
        const char* stored;
    } cases[] = {
        {1252, xml::EncodingUnknown, "\xE9", "\xC3\xA9"},
        {1252, 0, "\xE9", "\xC3\xA9"},
        {936, xml::EncodingUnknown, "\xD6\xD0", "\xE4\xB8\xAD"},
        {kAny, 936, "\xD6\xD0", "\xE4\xB8\xAD"},
        {kAny, CP_UTF8, "\xE9\xFF", "\xE9\xFF"},
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        std::string target;
        EXPECT_TRUE(xml::ToTreeText(target, c.raw, c.encoding));
        EXPECT_EQ(Hex(target), Hex(c.stored)) << "encoding " << c.encoding << ", " << Hex(c.raw);
    }
}

TEST(XmlEncoding, ParsedTextIsReadAsItsBytesSay) {
    // Holds characters of two, three and four UTF-8 bytes, the last one a surrogate pair in
    // UTF-16, so each length of non-ASCII conversion is tried in both byte orders.
    const std::wstring unicode = L"<a v='Gr\u00FC\u00DFe'>\u66F2 \U0001F3B5</a>";
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and e is one.
    const char* const unicodeTree = "E:a[v=Gr\xC3\xBC\xC3\x9F" "e](T:\"\xE6\x9B\xB2 \xF0\x9F\x8E\xB5\")";
    // The cut-off row has five units, 12 bytes with the mark, and keeps 11, so half of the last
    // character remains. The load still succeeds, since what follows the last node is ignored.
    const struct {
        UINT acp;
        const char* name;
        std::string text;
        const char* tree;
    } cases[] = {
        {1252, "no declaration, not UTF-8: ANSI", "<a v='\xE9'>\xE9</a>", "E:a[v=\xC3\xA9](T:\"\xC3\xA9\")"},
        {936, "no declaration, not UTF-8: ANSI", "<a v='\xD6\xD0'>\xD6\xD0</a>", "E:a[v=\xE4\xB8\xAD](T:\"\xE4\xB8\xAD\")"},
        {kAny, "no declaration, UTF-8: UTF-8", "<a v='\xC3\xA9'>\xE6\x9B\xB2</a>", "E:a[v=\xC3\xA9](T:\"\xE6\x9B\xB2\")"},
        {kAny, "a declaration that names no encoding: as without one", "<?xml version='1.0'?><a>\xC3\xA9</a>",
         "D:1.0|| E:a[](T:\"\xC3\xA9\")"},
        {1252, "an encoding the parser does not read: as without one", "<?xml encoding='ISO-8859-1'?><a>\xE9</a>",
         "D:|ISO-8859-1| E:a[](T:\"\xC3\xA9\")"},
        {1252, "the byte-order mark decides nothing: ANSI after it", "\xEF\xBB\xBF<a>\xE9</a>", "E:a[](T:\"\xC3\xA9\")"},
        {kAny, "the byte-order mark decides nothing: UTF-8 after it", "\xEF\xBB\xBF<a>\xC3\xA9</a>",
         "E:a[](T:\"\xC3\xA9\")"},
        {kAny, "UTF-8 declared: kept as it is", "<?xml version='1.0' encoding='UTF-8'?><a v='\xC3\xA9'>\xC3\xA9</a>",
         "D:1.0|UTF-8| E:a[v=\xC3\xA9](T:\"\xC3\xA9\")"},
        {kAny, "UTF-8 declared, with bytes that are not UTF-8: kept as they are", "<?xml encoding='UTF-8'?><a>\xE9</a>",
         "D:|UTF-8| E:a[](T:\"\xE9\")"},
        {kAny, "utf-8 in lower case is UTF-8", "<?xml encoding='utf-8'?><a>\xC3\xA9\xE9</a>", "D:|utf-8| E:a[](T:\"\xC3\xA9\xE9\")"},
        {kAny, "gb2312 in any case", "<?xml encoding='gb2312'?><!--\xD6\xD0--><a>\xD6\xD0</a>",
         "D:|gb2312| C:\"\xE4\xB8\xAD\" E:a[](T:\"\xE4\xB8\xAD\")"},
        {1252, "the declaration's own values are read before it applies",
         "<?xml version='\xE9' encoding='UTF-8'?><a>\xC3\xA9</a>", "D:\xC3\xA9|UTF-8| E:a[](T:\"\xC3\xA9\")"},
        {1252, "only the first recognised declaration counts",
         "<?xml encoding='UTF-8'?><?xml encoding='GB2312'?><a>\xC3\xA9</a>", "D:|UTF-8| D:|GB2312| E:a[](T:\"\xC3\xA9\")"},
        {kAny, "names and unknown markup stay raw", "<?xml encoding='GB2312'?><!\xD6\xD0><a/>",
         "D:|GB2312| U:\"!\xD6\xD0\" E:a[]()"},
        {kAny, "UTF-16 with a byte-order mark, little-endian", Utf16File(unicode), unicodeTree},
        {kAny, "UTF-16 with a byte-order mark, big-endian", Utf16File(unicode, true), unicodeTree},
        {kAny, "UTF-16 whatever its declaration names",
         Utf16File(L"<?xml encoding='GB2312'?><a>\u66F2</a>"), "D:|GB2312| E:a[](T:\"\xE6\x9B\xB2\")"},
        {kAny, "UTF-16 cut off inside a unit: the half is one U+FFFD", Utf16File(L"<a/>\u66F2").substr(0, 11),
         "E:a[]()"},
    };
    zup::test::GuardedText guard;
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        // An error code outlives a later good load in the same document, so rows must not share
        // one.
        xml::XmlDocument d;
        EXPECT_TRUE(zup::test::LoadGuarded(d, guard, c.text)) << c.name << ": " << xml::XmlErrorName(d.Error());
        EXPECT_EQ(Hex(zup::test::Describe(d)), Hex(c.tree)) << c.name;
    }
}

TEST(XmlEncoding, AUtf16FileWithABrokenElementIsRefusedWithItsPlace) {
    xml::XmlDocument d;
    zup::test::GuardedText guard;
    EXPECT_FALSE(zup::test::LoadGuarded(d, guard, Utf16File(L"<a>\r\n\u66F2\U0001F3B5</b>")));
    EXPECT_EQ(d.Error(), xml::XmlError::EndTagMismatch);
    EXPECT_EQ(d.ErrorPlace().line, 2);
    // The two characters take columns 1 and 2, so the end tag starts at 3. Counting UTF-16 units
    // would give 4, counting UTF-8 bytes 8.
    EXPECT_EQ(d.ErrorPlace().column, 3) << "a character of four UTF-8 bytes, two UTF-16 units, is one column";
}

// Columns count characters of the encoding the text is read in: a double-byte character of code
// page 936 is one.
TEST(XmlEncoding, AnErrorsColumnCountsTheCharactersOfTheTextsEncoding) {
    // The first two rows hold the same bytes. After the three columns of the start tag, 936 reads
    // two characters and puts the end tag at 6, while 1252 reads four and puts it at 8. In the
    // last row the declaration fills 25 columns, the start tag ends at 28 and the one character is
    // 29, which leaves 30.
    const struct {
        UINT acp;
        std::string text;
        int column;
    } cases[] = {
        {936, "<a>\xD6\xD0\xCE\xC4</b>", 6},                     // ANSI, two characters
        {1252, "<a>\xD6\xD0\xCE\xC4</b>", 8},                    // ANSI, four characters
        {kAny, "<?xml encoding='GB2312'?><a>\xD6\xD0</b>", 30},   // GB2312, one character
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        xml::XmlDocument d;
        zup::test::GuardedText guard;
        // The mismatched end tag is deliberate: a document that loads has no error place to
        // compare.
        EXPECT_FALSE(zup::test::LoadGuarded(d, guard, c.text));
        EXPECT_EQ(d.ErrorPlace().line, 1) << Hex(c.text);
        EXPECT_EQ(d.ErrorPlace().column, c.column) << Hex(c.text);
    }
}

}  // namespace
