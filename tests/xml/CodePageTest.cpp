// The code-page paths: conversions through the system under the process's ANSI code page, and
// document text stored according to the declared encoding. Built twice, run under code pages 1252
// and 936; each case names the code page it expects, or runs under both.
#include "common/ComPtr.h"
#include "xml/Transcoding.h"
#include "xml/XmlDocument.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

namespace {

using zup_test::Hex;

// Zero can stand for either build because GetACP returns a real code page number. It has the same
// value as CP_ACP, so in the tables it belongs in the acp column, not in the codePage column.
constexpr UINT kAny = 0;

// Rows for the other code page are skipped without a failure, so one build checks just part of
// each table. A new row that depends on the ANSI code page must name it here.
bool Runs(UINT acp) { return acp == kAny || acp == ::GetACP(); }

// Spells UTF-16 text as four hex digits per unit, so a failed comparison stays readable whatever
// the console can show: L"\x4E2D\x6587" becomes "4E2D 6587".
std::string Units(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) {
        // The longest piece is a space, four digits and the terminator, six characters.
        char b[8];
        wsprintfA(b, s.empty() ? "%04X" : " %04X", static_cast<unsigned>(static_cast<unsigned short>(c)));
        s += b;
    }
    return s;
}

// Without this check, a program started under a third code page would skip the rows tied to 1252
// or 936 and still pass.
TEST(CodePage, TheProcessRunsUnderTheExpectedCodePage) { EXPECT_EQ(::GetACP(), static_cast<UINT>(ZUP_EXPECTED_ACP)); }

TEST(CodePage, NarrowToWideAndBack) {
    // acp is the condition on the process, codePage the argument of the conversion. A row that
    // passes 936 or 1252 outright gives the same result in both builds, hence kAny.
    const struct {
        UINT acp;
        UINT codePage;
        const char* narrow;
        const wchar_t* wide;
    } cases[] = {
        {1252, CP_ACP, "caf\xE9", L"caf\x00E9"},
        {1252, CP_ACP, "\x80", L"\x20AC"},
        {936, CP_ACP, "\xD6\xD0\xCE\xC4", L"\x4E2D\x6587"},
        {kAny, 936, "\xD6\xD0", L"\x4E2D"},
        {kAny, 1252, "\xE9", L"\x00E9"},
        {kAny, CP_UTF8, "\xE4\xB8\xAD", L"\x4E2D"},
        {kAny, CP_ACP, "plain", L"plain"},
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        EXPECT_EQ(Units(xml::CodePageToWide(c.narrow, c.codePage)), Units(c.wide)) << Hex(c.narrow);
        // Each row is also converted back, so a new row needs text that survives the round trip
        // unchanged.
        EXPECT_EQ(Hex(xml::WideToCodePage(c.wide, c.codePage)), Hex(c.narrow)) << Units(c.wide);
        TaskMem<wchar_t> buffer(xml::CodePageToTaskMemWide(c.narrow, c.codePage));
        // This must stop the test, not just note the failure: the next line builds a wstring from
        // the pointer, which must not be null.
        ASSERT_TRUE(buffer) << Hex(c.narrow);
        EXPECT_EQ(Units(buffer.Get()), Units(c.wide)) << Hex(c.narrow);
    }
}

// The string functions give an empty string for null and for empty text alike. The task-memory one
// tells them apart: null gives null, while empty text gives a buffer holding just the terminator.
TEST(CodePage, EmptyAndAbsentText) {
    EXPECT_EQ(xml::CodePageToWide(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(xml::CodePageToWide(""), L"");
    EXPECT_EQ(xml::WideToCodePage(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(xml::WideToCodePage(L""), "");
    EXPECT_EQ(xml::CodePageToUtf8(""), "");
    EXPECT_EQ(xml::Utf8ToCodePage(""), "");
    EXPECT_EQ(xml::CodePageToTaskMemWide(nullptr), nullptr);
    TaskMem<wchar_t> empty(xml::CodePageToTaskMemWide(""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.Get()[0], L'\0');
}

// A code page the system does not know makes any conversion call fail and set the last error; so an
// unchanged last error shows that empty text made no call at all.
TEST(CodePage, EmptyTextMakesNoSystemCall) {
    const UINT unknown = 12345;
    ::SetLastError(0);
    // The probe comes first, since an unchanged last error further down proves something only if a
    // refused call does set one. A refused conversion also yields an empty string.
    EXPECT_EQ(xml::CodePageToWide("x", unknown), L"");
    EXPECT_NE(::GetLastError(), 0u) << "the probe does not work: a refused call sets no error";
    ::SetLastError(0);
    // These three calls share one reset, so an error set by the first would still be there at the
    // final check unless a later call cleared it.
    EXPECT_EQ(xml::CodePageToWide("", unknown), L"");
    EXPECT_EQ(xml::WideToCodePage(L"", unknown), "");
    EXPECT_EQ(xml::CodePageToWide(static_cast<const char*>(nullptr), unknown), L"");
    EXPECT_EQ(::GetLastError(), 0u);
}

// Both directions are compared byte for byte. Under 1252 the euro sign is the single byte 80 and
// in UTF-8 the three bytes E2 82 AC, so lengths change on the way.
TEST(CodePage, CompoundsBetweenTheAnsiCodePageAndUtf8) {
    const struct {
        UINT acp;
        const char* ansi;
        const char* utf8;
    } cases[] = {
        {1252, "caf\xE9", "caf\xC3\xA9"},
        {1252, "\x80 5", "\xE2\x82\xAC 5"},
        {936, "\xD6\xD0\xCE\xC4 ok", "\xE4\xB8\xAD\xE6\x96\x87 ok"},
        {kAny, "--alt-preset \"%d\"", "--alt-preset \"%d\""},
        {kAny, "\x01\t\x1F~\x7F", "\x01\t\x1F~\x7F"},  // control bytes read the same in both
    };
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        EXPECT_EQ(Hex(xml::CodePageToUtf8(c.ansi, CP_ACP)), Hex(c.utf8)) << c.ansi;
        EXPECT_EQ(Hex(xml::Utf8ToCodePage(c.utf8, CP_ACP)), Hex(c.ansi)) << c.ansi;
    }
    // Ill-formed UTF-8 keeps its well-formed beginning.
    EXPECT_EQ(xml::Utf8ToCodePage("abc\xFF" "def", CP_ACP), "abc");
}

// An unknown encoding and 0 both mean the ANSI code page, and 936 is converted from that page in
// either build. With CP_UTF8 the bytes are copied unchecked: E9 FF is not UTF-8 and comes out as
// it went in.
TEST(CodePage, ToTreeTextByDocumentEncoding) {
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

// In the expected trees E is an element with its attributes in brackets and its children in
// parentheses, T a text, C a comment, U unknown markup, and D a declaration as version, encoding
// and standalone. In the row with version E9, that byte becomes C3 A9 through 1252, while the
// later C3 A9 stays as it is because UTF-8 applies by then.
TEST(CodePage, ParsedTextFollowsTheDeclaredEncoding) {
    const struct {
        UINT acp;
        const char* name;
        const char* text;
        const char* tree;
    } cases[] = {
        {1252, "no declaration: ANSI", "<a v='\xE9'>\xE9</a>", "E:a[v=\xC3\xA9](T:\"\xC3\xA9\")"},
        {936, "no declaration: ANSI", "<a v='\xD6\xD0'>\xD6\xD0</a>", "E:a[v=\xE4\xB8\xAD](T:\"\xE4\xB8\xAD\")"},
        {1252, "the byte-order mark does not make it UTF-8", "\xEF\xBB\xBF<a>\xE9</a>", "E:a[](T:\"\xC3\xA9\")"},
        {kAny, "UTF-8 kept as it is", "<?xml version='1.0' encoding='UTF-8'?><a v='\xC3\xA9'>\xC3\xA9</a>",
         "D:1.0|UTF-8| E:a[v=\xC3\xA9](T:\"\xC3\xA9\")"},
        {1252, "lower-case utf-8 is not recognised", "<?xml encoding='utf-8'?><a>\xC3\xA9</a>",
         "D:|utf-8| E:a[](T:\"\xC3\x83\xC2\xA9\")"},
        {kAny, "gb2312 in any case", "<?xml encoding='gb2312'?><!--\xD6\xD0--><a>\xD6\xD0</a>",
         "D:|gb2312| C:\"\xE4\xB8\xAD\" E:a[](T:\"\xE4\xB8\xAD\")"},
        {1252, "the declaration's own values are read before it applies",
         "<?xml version='\xE9' encoding='UTF-8'?><a>\xC3\xA9</a>", "D:\xC3\xA9|UTF-8| E:a[](T:\"\xC3\xA9\")"},
        {1252, "only the first recognised declaration counts",
         "<?xml encoding='UTF-8'?><?xml encoding='GB2312'?><a>\xC3\xA9</a>", "D:|UTF-8| D:|GB2312| E:a[](T:\"\xC3\xA9\")"},
        {kAny, "names and unknown markup stay raw", "<?xml encoding='GB2312'?><!\xD6\xD0><a/>",
         "D:|GB2312| U:\"!\xD6\xD0\" E:a[]()"},
    };
    zup_test::GuardedText guard;
    for (const auto& c : cases) {
        if (!Runs(c.acp)) continue;
        // Each row needs a new document, because one that has failed a load keeps its error code
        // and would report failure for the rows after it.
        xml::XmlDocument d;
        EXPECT_TRUE(zup_test::LoadGuarded(d, guard, c.text)) << c.name << ": " << xml::XmlErrorName(d.Error());
        // Compared even when the load failed, so the message also shows how far the tree got.
        EXPECT_EQ(Hex(zup_test::Describe(d)), Hex(c.tree)) << c.name;
    }
}

}  // namespace
