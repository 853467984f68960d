// The printer's layout and escaping, the output buffer, and saving a document to a file.
#include "xml/XmlDocument.h"

#include "TestPaths.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zup;

namespace {

using namespace zup::xml;
using zup::test::Hex;
using zup::test::Print;

// The result of the load is not returned, so a caller that depends on a clean parse has to look at
// Error() itself. The text goes in as a begin and end pointer, so its length does not rest on a
// terminating zero.
std::unique_ptr<XmlDocument> Parsed(const std::string& text) {
    auto d = std::make_unique<XmlDocument>();
    d->LoadFromText(text.data(), text.data() + text.size());
    return d;
}

struct PrintCase {
    const char* name;
    const char* source;  // parsed, then printed
    // Handed to Print unchanged. It moves attributes onto lines of their own, indented one tab
    // deeper than their element, and puts the "/>" of an empty element on its own line too.
    bool attributePerLine;
    const char* printed;
};

// The rows fix where line breaks may appear. A text directly after a start tag stays on that line,
// because a break there would become part of the content; an element child starts a new line.
// Comments are escaped on output while unknown nodes are written raw, hence "x&lt;y" beside "&z"
// in one row.
TEST(XmlPrinter, Layout) {
    const PrintCase cases[] = {
        {"empty element", "<a/>", false, "<a/>\r\n"},
        {"empty element, attribute per line", "<a/>", true, "<a/>\r\n"},
        {"attributes on one line", "<a x='1' y='2'/>", false, "<a x=\"1\" y=\"2\"/>\r\n"},
        {"attributes per line", "<a x='1' y='2'/>", true, "<a \r\n\tx=\"1\" \r\n\ty=\"2\"\r\n/>\r\n"},
        {"only child a text", "<a>x &amp; y</a>", false, "<a>x &amp; y</a>\r\n"},
        {"mixed content", "<a>x<b/>y</a>", false, "<a>x\r\n\t<b/>y\r\n</a>\r\n"},
        {"nesting", "<a><b><c/></b></a>", false, "<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n</a>\r\n"},
        {"nested attributes per line", "<a><b k='v'/></a>", true, "<a>\r\n\t<b \r\n\t\tk=\"v\"\r\n\t/>\r\n</a>\r\n"},
        {"text references kept", "<a>&#x41; &amp; &lt;</a>", false, "<a>&#x41; &amp; &lt;</a>\r\n"},
        {"quotes in values", "<a q='\"' s=\"'\"/>", false, "<a q=\"&quot;\" s=\"&apos;\"/>\r\n"},
        {"comment and unknown", "<a><!--x<y--><!DOCTYPE &z></a>", false,
         "<a>\r\n\t<!--x&lt;y-->\r\n\t<!DOCTYPE &z>\r\n</a>\r\n"},
        {"top-level nodes each on a line", "<?xml version='1.0'?><!--c--><a/>", false,
         "<?xml version=\"1.0\" ?>\r\n<!--c-->\r\n<a/>\r\n"},
    };
    for (const PrintCase& c : cases) {
        const auto d = Parsed(c.source);
        // Checked before the print, so a row whose source does not parse shows up as that and not
        // just as a layout difference. EXPECT lets the remaining rows run.
        EXPECT_EQ(d->Error(), XmlError::NoError) << c.name;
        EXPECT_EQ(Print(*d, c.attributePerLine), c.printed) << c.name;
    }
}

TEST(XmlPrinter, DeclarationWritesOnlyItsNonEmptyValues) {
    XmlDocument d;
    // Printing a single node gives no line end after it; the "\r\n" seen in the layout rows
    // appears when the whole document is printed. The blank before "?>" stays even when all three
    // values are empty.
    EXPECT_EQ(Print(*d.AppendDeclaration("1.0", "UTF-8", "yes")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>");
    EXPECT_EQ(Print(*d.AppendDeclaration("1.0", "UTF-8", "")), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    EXPECT_EQ(Print(*d.AppendDeclaration("", "", "")), "<?xml ?>");
}

// The element name "a&b" comes out as it is, while "k<" becomes "k&lt;". A change that treats both
// kinds of name alike breaks one half of this expectation.
TEST(XmlPrinter, NamesOfElementsRawOfAttributesEscaped) {
    XmlDocument d;
    XmlElement* e = d.AppendElement("a&b");
    e->SetAttribute("k<", "v");
    EXPECT_EQ(Print(*e), "<a&b k&lt;=\"v\"/>");
}

// A preset file in miniature, as the preset store saves it.
TEST(XmlPrinter, PresetFileLayout) {
    // Built through the API, without the parser. Two endings differ: the root has a child, so its
    // ">" follows the last attribute directly, while the childless preset gets "/>" on a line of
    // its own. The declaration stays on one line even in this mode.
    XmlDocument d;
    d.AppendDeclaration("1.0", "UTF-8", "yes");
    XmlElement* root = d.AppendElement("zup_cmdline_encoder");
    root->SetAttribute("version", "1");
    root->SetAttribute("current", "0");
    XmlElement* preset = root->AppendElement("preset");
    preset->SetAttribute("name", "A");
    preset->SetAttribute("ext", "mp3");
    EXPECT_EQ(Print(d, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
              "<zup_cmdline_encoder \r\n"
              "\tversion=\"1\" \r\n"
              "\tcurrent=\"0\">\r\n"
              "\t<preset \r\n"
              "\t\tname=\"A\" \r\n"
              "\t\text=\"mp3\"\r\n"
              "\t/>\r\n"
              "</zup_cmdline_encoder>\r\n");
}

// Built from Data() and Size(), not from a zero-terminated string, so a zero byte inside the
// output survives for the comparison.
std::string Escaped(const std::string& text) {
    XmlBufferOutput out;
    WriteEscaped(text, out);
    return std::string(out.Data(), out.Size());
}

// A malformed byte is not written at once but goes out with the next plain character: "\x80" then
// "a" keeps both. If an entity or the end of the text follows, it is lost. Literals such as "\x80"
// "a" are split because a hexadecimal escape would otherwise take the "a" as another digit.
TEST(XmlPrinter, EscapingAndMalformedBytes) {
    const struct {
        const char* name;
        std::string text;
        std::string printed;
    } cases[] = {
        {"five entities", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
        {"hexadecimal reference kept", "&#x41;", "&#x41;"},
        {"decimal reference escaped", "&#65;", "&amp;#65;"},
        {"&#x cut short is escaped", "&#", "&amp;#"},
        {"UTF-8 unchanged", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"stray byte at the end dropped", "ab\x80", "ab"},
        {"stray byte before < dropped with it", "\x80<", "&lt;"},
        {"stray byte travels with the next character", "\x80" "a", "\x80" "a"},
        {"cut-off lead byte travels with the next character", "\xE2\x82" "a", "\xE2\x82" "a"},
        {"overlong form travels with the next character", "\xC0\x80" "b", "\xC0\x80" "b"},
        {"five-byte form kept", "\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},
        {"FE FF before & dropped", "\xFE\xFF&", "&amp;"},
        {"zero byte inside the string kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // Compared as hexadecimal so that a failure message shows stray and zero bytes readably.
    for (const auto& c : cases) EXPECT_EQ(Hex(Escaped(c.text)), Hex(c.printed)) << c.name;
}

// Plain text is passed over in blocks: a byte that needs an entity, or starts a character of more
// than one byte, must be found at every place in and around a block.
TEST(XmlPrinter, EscapingAtEveryPlaceOfALongerText) {
    // n is the length of the text counting the special character as one place, and at is that
    // place, so 40 lengths give 820 positions, from the first place to the last.
    for (std::size_t n = 1; n <= 40; ++n) {
        for (std::size_t at = 0; at < n; ++at) {
            const std::string before(at, 'a'), after(n - at - 1, 'b');
            EXPECT_EQ(Escaped(before + "<" + after), before + "&lt;" + after) << n << " " << at;
            EXPECT_EQ(Escaped(before + "'" + after), before + "&apos;" + after) << n << " " << at;
            EXPECT_EQ(Escaped(before + "\xC3\xA9" + after), before + "\xC3\xA9" + after) << n << " " << at;
            // The stray byte survives only if a plain character follows. With n = 3, at = 1 gives
            // "a\x80b" unchanged, while at = 2 leaves just "aa".
            EXPECT_EQ(Escaped(before + "\x80" + after), before + (after.empty() ? "" : "\x80" + after)) << n << " " << at;
        }
    }
}

// The returned length counts the malformed bytes skipped on the way as well as the character
// found, so "\x80\x80" "A" gives 3. The terminating zero counts as a character of length 1: the
// empty string gives 1, and "\xE0\x80\x80" gives 4, three skipped bytes and the zero.
TEST(XmlPrinter, NextUtf8Char) {
    const struct {
        const char* text;
        std::size_t length;
        unsigned character;
    } cases[] = {
        {"A", 1, 'A'},
        {"", 1, 0},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\x80\x80" "A", 3, 'A'},
        {"\xC0\x80" "A", 3, 'A'},
        {"\xE0\x80\x80", 4, 0},
        {"\xE2\x82", 3, 0},
        {"\xFE\xFF" "A", 3, 'A'},
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so a call that leaves the character unset cannot pass
        // for one that reports 0.
        unsigned character = 0xFFFFFFFF;
        EXPECT_EQ(NextUtf8Char(c.text, character), c.length) << Hex(c.text);
        EXPECT_EQ(character, c.character) << Hex(c.text);
    }
}

TEST(XmlBufferOutput, GrowsFromItsFirstBufferToMultiplesOf4096) {
    XmlBufferOutput out;
    EXPECT_EQ(out.Capacity(), 8192u);
    const std::string block(8191, 'x');
    ASSERT_TRUE(out.Write(block.data(), block.size()));
    EXPECT_EQ(out.Capacity(), 8192u) << "8191 bytes and the zero after them fit";
    // 8192 characters and their zero need 8193 bytes, one more than the first buffer holds, so the
    // capacity doubles to 16384.
    ASSERT_TRUE(out.PutChar('y'));
    EXPECT_EQ(out.Capacity(), 16384u);
    EXPECT_EQ(out.Size(), 8192u);
    EXPECT_EQ(out.Data()[out.Size()], 0);
    EXPECT_TRUE(out.Write("", 0));
    EXPECT_EQ(out.Size(), 8192u);

    // Large appends take the next multiple of 4096 above what they need ...
    const std::string big(100000, 'z');
    ASSERT_TRUE(out.Write(big.data(), big.size()));
    // 108193 bytes are needed; 26 whole blocks make 106496, and one more gives 110592. That is
    // above twice the old 16384, so here the need and not the doubling decides.
    EXPECT_EQ(out.Capacity(), (8192u + 100000u + 1u) / 4096u * 4096u + 4096u);
    // ... and small ones double it at least, so that a long text is not copied over and over.
    std::size_t reallocations = 0;
    std::size_t capacity = out.Capacity();
    for (int i = 0; i < 4000000; ++i) {
        out.PutChar('c');
        if (out.Capacity() != capacity) {
            ++reallocations;
            EXPECT_EQ(out.Capacity() % 4096, 0u);
            EXPECT_GE(out.Capacity(), 2 * capacity);
            capacity = out.Capacity();
        }
    }
    // The text ends at 4108192 characters. Exact doubling from 110592 gets there in six steps, so
    // 20 leaves room for other growth rules but not for growth by a fixed block.
    EXPECT_LT(reallocations, 20u);
    // The loop ignores what PutChar returns, so a failed append would show here.
    EXPECT_FALSE(out.Failed());
}

// ---- saving

struct WriteRecorder {
    // Static because the callbacks are passed as plain functions with no object behind them. The
    // counts outlive a test, so a test that reads them must reset them first.
    static int calls;
    static DWORD bytes;
    static bool Record(HANDLE file, const char* data, DWORD count) {
        ++calls;
        bytes += count;
        // Passes the data on to the real writer, so the file can be compared as well as the
        // counts.
        return WriteWholeFile(file, data, count);
    }
    static bool Fail(HANDLE file, const char* data, DWORD count) {
        // The error code is set after this write, so that the write cannot replace it.
        WriteWholeFile(file, data, count / 2);  // half written, then the disk is full
        ::SetLastError(ERROR_DISK_FULL);
        return false;
    }
};
int WriteRecorder::calls = 0;
DWORD WriteRecorder::bytes = 0;

TEST(XmlSave, WritesThePrintedTextInOneWrite) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"out.xml";
    const auto d = Parsed("<?xml version='1.0'?><r a='1'><p/></r>");
    WriteRecorder::calls = 0;
    WriteRecorder::bytes = 0;
    // ASSERT, because everything below reads the file this call should have made.
    ASSERT_TRUE(d->SaveToFile(path.c_str(), true, WriteRecorder::Record));
    const std::string expected = Print(*d, true);
    EXPECT_EQ(zup::test::ReadFileBytes(path), expected);
    EXPECT_EQ(WriteRecorder::calls, 1);
    EXPECT_EQ(WriteRecorder::bytes, expected.size());
    // A successful save leaves the path, in UTF-8, as the document's value.
    EXPECT_EQ(d->Value(), Narrow(path, CP_UTF8));
    EXPECT_FALSE(zup::test::FileExists(path + L".tmp"));
}

TEST(XmlSave, ReplacesAnOlderLongerFileWhole) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"out.xml";
    // 50000 old bytes against 6 new ones: if the old file were overwritten in place without being
    // cut, its tail would show in the comparison.
    ASSERT_TRUE(zup::test::WriteFileBytes(path, std::string(50000, 'o')));
    const auto d = Parsed("<a/>");
    ASSERT_TRUE(d->SaveToFile(path.c_str(), false));
    EXPECT_EQ(zup::test::ReadFileBytes(path), "<a/>\r\n");
}

TEST(XmlSave, AFailedWriteLeavesTheOldFileAsItWas) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"out.xml";
    // The byte \xFF is not valid UTF-8, so the old content has to survive as bytes and is compared
    // in hexadecimal.
    const std::string old = "<old>\xFF odd content</old>";
    ASSERT_TRUE(zup::test::WriteFileBytes(path, old));
    const auto d = Parsed("<new/>");
    EXPECT_FALSE(d->SaveToFile(path.c_str(), true, WriteRecorder::Fail));
    EXPECT_EQ(Hex(zup::test::ReadFileBytes(path)), Hex(old));
    EXPECT_FALSE(zup::test::FileExists(path + L".tmp")) << "the half-written file is removed";
}

TEST(XmlSave, AFolderThatDoesNotExistFailsWithoutTouchingTheErrorCode) {
    zup::test::TempDir dir;
    const auto d = Parsed("<a/>");
    EXPECT_FALSE(d->SaveToFile((dir / L"missing\\out.xml").c_str(), false));
    // A failed save is reported by the return value alone; Error() still holds the outcome of the
    // parse.
    EXPECT_EQ(d->Error(), XmlError::NoError);
}

// print -> parse -> print gives the same text, and the second tree reads like the first.
TEST(XmlRoundTrip, PrintParsePrintIsStable) {
    const char* sources[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>"
        "<zup_cmdline_encoder version='1' current='2'><preset name='LAME &amp; co' encoder='lame.exe' ext='mp3' "
        "param='--alt-preset cbr 128 - \"%d\"' bps='16' tagtype='5'/><preset name=\"it's\" param='&lt;&gt;'/>"
        "</zup_cmdline_encoder>",
        "<a>x<b c='1'>y &amp; z</b>w<!-- note & more --><![CDATA[q]]></a>",
        "<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE r><r><p>&#x41;&#65;&foo;</p><q v=' spaced  value '/>\xC3\xA9\xF0\x9F\x98\x80</r>",
        "<a><b><c><d>deep</d></c></b></a><second/>",
    };
    for (const char* source : sources) {
        for (bool perLine : {false, true}) {
            const auto first = Parsed(source);
            ASSERT_EQ(first->Error(), XmlError::NoError) << source;
            // The first print is the reference, not the source, since printing normalises: c='1'
            // comes out as c="1".
            const std::string once = Print(*first, perLine);
            const auto second = Parsed(once);
            ASSERT_EQ(second->Error(), XmlError::NoError) << once;
            EXPECT_EQ(Print(*second, perLine), once) << source;
            // Equal text alone could come from two different trees, for instance with text split
            // differently between nodes, so the trees are compared as well.
            EXPECT_EQ(zup::test::Describe(*second), zup::test::Describe(*first)) << source;
        }
    }
}

}  // namespace
