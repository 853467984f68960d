// The parser's rules, one table row per behaviour. Every input ends right before an inaccessible
// page, so a read past its end fails the test instead of passing unnoticed.
#include "xml/XmlDocument.h"

#include "TestPaths.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zup;

namespace {

using namespace zup::xml;
using zup::test::Describe;

struct ParseCase {
    const char* name;
    std::string text;
    XmlError error;
    const char* tree;
};

// Only ASCII here: how non-ASCII text is stored depends on the code page and is tested per code page.
const ParseCase kCases[] = {
    // documents
    {"empty text", "", XmlError::DocumentEmpty, ""},
    {"white space only", " \t\r\n ", XmlError::DocumentEmpty, ""},
    {"first other byte is not <", "x<a/>", XmlError::DocumentEmpty, ""},
    {"byte-order mark then an element", "\xEF\xBB\xBF<a/>", XmlError::NoError, "E:a[]()"},
    {"several top-level nodes are kept", "<a/>\r\n<b/>", XmlError::NoError, "E:a[]() E:b[]()"},
    {"bytes after the last node are ignored", "<a/> junk", XmlError::NoError, "E:a[]()"},
    {"a zero byte ends the document", std::string("<a/>\0<b/>", 9), XmlError::NoError, "E:a[]()"},
    {"stray end tag at the top level is unknown markup", "</x><a/>", XmlError::NoError, "U:\"/x\" E:a[]()"},
    // texts
    {"text runs collapse and are trimmed", "<a>  x \r\n  y  </a>", XmlError::NoError, "E:a[](T:\"x y\")"},
    {"white-space text leaves no node", "<a> \r\n\t </a>", XmlError::NoError, "E:a[]()"},
    {"entities decoded, references kept", "<a>&lt;&#x41;&foo;&#65;&amp;&gt;&quot;&apos;</a>", XmlError::NoError,
     "E:a[](T:\"<&#x41;&foo;&#65;&>\"'\")"},
    {"mixed content", "<a>x<b/>y</a>", XmlError::NoError, "E:a[](T:\"x\" E:b[]() T:\"y\")"},
    {"0x1C ends a text as < does, and nothing reads past it", "<a>x\x1C/a>", XmlError::ElementContent,
     "E:a[](T:\"x\")"},
    {"0x1C where a text would start cannot be read past", "<a>\x1Cx</a>", XmlError::ElementContent, "E:a[]()"},
    {"entity cut off by the end still decodes", "<a>x&l", XmlError::ElementContent, "E:a[](T:\"x<\")"},
    {"text up to a zero byte", std::string("<a>x\0</a>", 9), XmlError::ElementContent, "E:a[](T:\"x\")"},
    // elements and attributes
    {"single, unquoted and double-quoted values", "<a x='1' z=3/>", XmlError::NoError, "E:a[x=1;z=3]()"},
    {"double quotes", "<a x=\"1\" y = \"2\"/>", XmlError::NoError, "E:a[x=1;y=2]()"},
    {"quotes of the other kind inside a value", "<a x='say \"hi\"' y=\"it's\"/>", XmlError::NoError,
     "E:a[x=say \"hi\";y=it's]()"},
    {"white space kept in values", "<a x=' 1\r\n2 '/>", XmlError::NoError, "E:a[x= 1\r\n2 ]()"},
    {"a quote ends a value only as itself", "<a x=\"1\x02 2\" y='3\x07 4'/>", XmlError::NoError,
     "E:a[x=1\x02 2;y=3\x07 4]()"},
    {"unquoted values take no entities", "<a x=&amp;>t</a>", XmlError::NoError, "E:a[x=&amp;](T:\"t\")"},
    {"same-named attributes are all kept", "<a x='1' x='2'/>", XmlError::NoError, "E:a[x=1;x=2]()"},
    {"names with digits, _, - and :", "<_a-1:b c_2-d:e='v'/>", XmlError::NoError, "E:_a-1:b[c_2-d:e=v]()"},
    {"end tags match in any letter case", "<a></A>", XmlError::NoError, "E:a[]()"},
    {"nested elements", "<r><p a='1'/><p a='2'></p></r>", XmlError::NoError, "E:r[](E:p[a=1]() E:p[a=2]())"},
    {"end tag of another element", "<a></b>", XmlError::EndTagMismatch, "E:a[]()"},
    {"nested mismatch keeps its own code", "<r><a></b></r>", XmlError::EndTagMismatch, "E:r[](E:a[]())"},
    {"slash not followed by >", "<a/ >", XmlError::EmptyTagSyntax, "E:a[]()"},
    {"name runs to the end", "<a", XmlError::ElementName, "E:a[]()"},
    {"start tag runs to the end", "<a ", XmlError::AttributeSyntax, "E:a[]()"},
    {"attribute runs to the end", "<a x='1'", XmlError::ElementSyntax, "E:a[]()"},
    {"attribute without =", "<a x />", XmlError::ElementSyntax, "E:a[]()"},
    {"attribute value cut off", "<a x='1", XmlError::ElementSyntax, "E:a[]()"},
    {"attribute entity cut off", "<a x='&am", XmlError::ElementSyntax, "E:a[]()"},
    {"content runs to the end", "<r><a/>", XmlError::ElementContent, "E:r[](E:a[]())"},
    {"content of white space runs to the end", "<r>  ", XmlError::ElementContent, "E:r[]()"},
    // comments, unknown markup, declarations
    {"comment", "<a><!-- x & y --></a>", XmlError::NoError, "E:a[](C:\" x & y \")"},
    {"two carriage returns and > end a comment", "<a><!--x\r\r></a>", XmlError::NoError, "E:a[](C:\"x\")"},
    {"comment without its end takes the rest", "<!--x", XmlError::NoError, "C:\"x\""},
    {"comment that stops after <!--", "<!--", XmlError::CommentSyntax, "C:\"\""},
    {"doctype is unknown markup", "<!DOCTYPE x>\r\n<a/>", XmlError::NoError, "U:\"!DOCTYPE x\" E:a[]()"},
    {"CDATA ends at its first >", "<a><![CDATA[a>b]]></a>", XmlError::NoError, "E:a[](U:\"![CDATA[a\" T:\"b]]>\")"},
    {"processing instruction", "<?pi x?><a/>", XmlError::NoError, "U:\"?pi x?\" E:a[]()"},
    {"unknown markup without >", "<!x", XmlError::UnknownSyntax, "U:\"!x\""},
    {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><a/>", XmlError::NoError,
     "D:1.0|UTF-8|yes E:a[]()"},
    {"declaration with other pieces", "<?xml-stylesheet href='a.css'?><a/>", XmlError::NoError, "D:|| E:a[]()"},
    {"declaration value without quotes", "<?xml version=1.0?><a/>", XmlError::NoError, "D:1.0?|| E:a[]()"},
    {"declaration value cut off", "<?xml version=", XmlError::AttributeSyntax, "D:||"},
};

TEST(XmlParser, Cases) {
    zup::test::GuardedText guard;
    ASSERT_TRUE(guard.Valid());
    for (const ParseCase& c : kCases) {
        XmlDocument d;
        const bool ok = zup::test::LoadGuarded(d, guard, c.text);
        EXPECT_EQ(ok, c.error == XmlError::NoError) << c.name;
        EXPECT_STREQ(XmlErrorName(d.Error()), XmlErrorName(c.error)) << c.name;
        EXPECT_EQ(Describe(d), c.tree) << c.name;
    }
}

// A parse error says where it was found, so that the one who edits the file can go there: lines
// end with LF, CR or CR LF; a column counts characters (this text is UTF-8, so é and 曲 are one each).
TEST(XmlParser, AnErrorSaysWhereItWasFound) {
    const struct {
        const char* name;
        std::string text;
        XmlError error;
        int line, column;
    } cases[] = {
        {"a document that does not begin with <", "x<a/>", XmlError::DocumentEmpty, 1, 1},
        {"white space before it", "  \r\n  x", XmlError::DocumentEmpty, 2, 3},
        {"an end tag of another element", "<a>\r\n</b>", XmlError::EndTagMismatch, 2, 1},
        {"lines end with CR, LF or both", "<a>\r\r\n\n</b>", XmlError::EndTagMismatch, 4, 1},
        {"an attribute without its value", "<r>\n\t<a x />", XmlError::ElementSyntax, 2, 5},
        {"a slash not followed by >", "<a/ >", XmlError::EmptyTagSyntax, 1, 3},
        {"content that runs to the end", "<r><a/>", XmlError::ElementContent, 1, 8},
        {"characters, not bytes", "<a>\xC3\xA9\xE6\x9B\xB2</b>", XmlError::EndTagMismatch, 1, 6},
        {"unknown markup without >", "<a/>\n<!x", XmlError::UnknownSyntax, 2, 1},
        {"a declaration cut off", "<?xml version=", XmlError::AttributeSyntax, 1, 15},
        {"a comment that stops after <!--", "<a>\n  <!--", XmlError::CommentSyntax, 2, 3},
        // Values and names end in place in the text, entities decoded there: the text before an
        // error must still count as it was read.
        {"entities in a value before it", "<r a='&amp;&lt;x'></s>", XmlError::EndTagMismatch, 1, 19},
        {"an entity before characters of two bytes", "<r a='&amp;\xC3\xA9\xC3\xA9'></s>", XmlError::EndTagMismatch, 1, 16},
        {"entities on both sides of a line break", "<r a='&amp;\n&amp;x'>\n</s>", XmlError::EndTagMismatch, 3, 1},
        {"entities and CR LF in a value", "<r a='x&amp;\r\ny&quot;z'></s>", XmlError::EndTagMismatch, 2, 11},
        {"names ended by a tab and blanks", "<r\tb='1' c = '&apos;2'></s>", XmlError::EndTagMismatch, 1, 24},
        {"no error, no place", "<a/>", XmlError::NoError, 0, 0},
    };
    zup::test::GuardedText guard;
    for (const auto& c : cases) {
        XmlDocument d;
        zup::test::LoadGuarded(d, guard, c.text);
        EXPECT_STREQ(XmlErrorName(d.Error()), XmlErrorName(c.error)) << c.name;
        EXPECT_EQ(d.ErrorPlace().line, c.line) << c.name;
        EXPECT_EQ(d.ErrorPlace().column, c.column) << c.name;
    }
    XmlDocument missing;
    EXPECT_FALSE(missing.LoadFromFile(L"Z:\\no\\such\\file.xml"));
    EXPECT_EQ(missing.ErrorPlace().line, 0) << "a file that cannot be read has no place";
}

// A value whose line break comes after an entity is decoded into a copy, so that the place of a
// later error still counts the text's lines: the break must be seen in whichever block of the scan
// it lies, the entity's or a later one, and with text of any length before the entity.
TEST(XmlParser, ErrorsAfterEntitiesAndLineBreaksInLongValuesArePlaced) {
    zup::test::GuardedText guard;
    ASSERT_TRUE(guard.Valid());
    for (std::size_t before = 0; before <= 20; ++before) {
        for (std::size_t between = 0; between <= 40; ++between) {
            const std::string text = "<r a='" + std::string(before, 'x') + "&amp;" + std::string(between, 'y') + "\n'></s>";
            XmlDocument d;
            zup::test::LoadGuarded(d, guard, text);
            EXPECT_STREQ(XmlErrorName(d.Error()), "EndTagMismatch") << before << " " << between;
            EXPECT_EQ(d.ErrorPlace().line, 2) << before << " " << between;
            EXPECT_EQ(d.ErrorPlace().column, 3) << before << " " << between;
        }
    }
}

// Quoted values are scanned in blocks: around every block boundary a value must end at its quote, at
// a zero byte or at the end of the input, decode an entity anywhere in it, and read nothing past the
// input (which ends right before an inaccessible page).
TEST(XmlParser, QuotedValuesOfEveryLengthEndWhereTheyShould) {
    zup::test::GuardedText guard;
    ASSERT_TRUE(guard.Valid());
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string v(n, 'v');
        const struct {
            std::string text;
            XmlError error;
            std::string tree;
        } cases[] = {
            {"<a x='" + v + "'/>", XmlError::NoError, "E:a[x=" + v + "]()"},
            {"<a x=\"" + v + "\"/>", XmlError::NoError, "E:a[x=" + v + "]()"},
            {"<a x='" + v + "\"'/>", XmlError::NoError, "E:a[x=" + v + "\"]()"},
            {"<a x='" + v, XmlError::ElementSyntax, "E:a[]()"},
            {"<a x='" + v + "'", XmlError::ElementSyntax, "E:a[]()"},
            {"<a x='" + v + std::string(1, '\0') + "'/>", XmlError::ElementSyntax, "E:a[x=" + v + "]()"},
        };
        for (const auto& c : cases) {
            XmlDocument d;
            zup::test::LoadGuarded(d, guard, c.text);
            EXPECT_STREQ(XmlErrorName(d.Error()), XmlErrorName(c.error)) << n << ": " << c.text;
            EXPECT_EQ(Describe(d), c.tree) << n << ": " << c.text;
        }
        for (std::size_t at = 0; at <= n; ++at) {
            XmlDocument d;
            EXPECT_TRUE(zup::test::LoadGuarded(d, guard, "<a x='" + v.substr(0, at) + "&amp;" + v.substr(at) + "'/>"));
            EXPECT_EQ(Describe(d), "E:a[x=" + v.substr(0, at) + "&" + v.substr(at) + "]()") << n << " " << at;
        }
    }
}

// A file is read into the document's storage and parsed there, where values stay in place; text in
// memory is copied there first. Both must give the same tree and the same code.
TEST(XmlParser, AFileReadsAsTheSameTextInMemory) {
    zup::test::TempDir dir;
    std::vector<std::string> texts;
    for (const ParseCase& c : kCases) texts.push_back(c.text);
    for (std::size_t n = 0; n <= 40; n += 3) {
        const std::string v(n, 'v');
        texts.push_back("<a x='" + v + "' y=\"" + v + "&quot;&amp;" + v + "\" z=" + v + "/>");
        texts.push_back("<a x='" + v + "&lt;");
        texts.push_back("<a x='" + v + std::string(1, '\0') + "'/>");
    }
    // Only declared UTF-8 is kept as it is; other text is converted on the way in.
    for (std::size_t i = 0, n = texts.size(); i < n; ++i)
        texts.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + texts[i]);
    const std::wstring path = dir / L"same.xml";
    for (const std::string& text : texts) {
        if (text.empty()) continue;  // an empty file is refused before any parse
        ASSERT_TRUE(zup::test::WriteFileBytes(path, text));
        XmlDocument fromFile, fromText;
        fromFile.LoadFromFile(path.c_str());
        fromText.LoadFromText(text.data(), text.data() + text.size());
        EXPECT_STREQ(XmlErrorName(fromFile.Error()), XmlErrorName(fromText.Error())) << text;
        EXPECT_EQ(Describe(fromFile), Describe(fromText)) << text;
    }
}

std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    s += "x";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

TEST(XmlParser, NestingIsBoundedAndFailsCleanly) {
    zup::test::GuardedText guard(8 << 20);
    ASSERT_TRUE(guard.Valid());
    {
        XmlDocument d;
        EXPECT_TRUE(zup::test::LoadGuarded(d, guard, Nested(MaxElementDepth))) << XmlErrorName(d.Error());
        int depth = 0;
        for (const XmlNode* n = d.FirstElement(); n; n = n->FirstElement()) ++depth;
        EXPECT_EQ(depth, MaxElementDepth);
    }
    for (int depth : {MaxElementDepth + 1, 100000, 1000000}) {
        XmlDocument d;
        EXPECT_FALSE(zup::test::LoadGuarded(d, guard, Nested(depth))) << depth;
        EXPECT_STREQ(XmlErrorName(d.Error()), "ElementDepth") << depth;
    }
    // Only the opening tags, as in a file cut off half way.
    std::string opening;
    for (int i = 0; i < 500000; ++i) opening += "<a>";
    XmlDocument d;
    EXPECT_FALSE(zup::test::LoadGuarded(d, guard, opening));
    EXPECT_STREQ(XmlErrorName(d.Error()), "ElementDepth");
}

TEST(XmlParser, EveryCutOfAValidDocumentStaysInsideTheInput) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE r>\r\n<r a='1' b=\"&quot;2&quot;\" c=3>"
        "<!-- note --><p x='&amp;'>t &lt; u</p><![CDATA[z]]><q/></r>";
    // Cut before the root, the document may be complete (a declaration alone loads); cut inside
    // the root, it never is.
    const std::size_t root = text.find("<r ");
    zup::test::GuardedText guard;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        XmlDocument d;
        const bool ok = zup::test::LoadGuarded(d, guard, text.substr(0, n));
        if (n > root) {
            EXPECT_EQ(ok, n == text.size()) << "cut at " << n << ": " << XmlErrorName(d.Error());
        }
    }
}

TEST(XmlParser, LoadFromFileReadsTheFileAndRecordsWhyNot) {
    zup::test::TempDir dir;
    const struct {
        const char* name;
        const wchar_t* file;
        std::string content;  // null file = not written
        bool write;
        XmlError error;
        const char* tree;
    } cases[] = {
        {"missing file", L"missing.xml", "", false, XmlError::CannotOpenFile, ""},
        {"empty file cannot be mapped", L"empty.xml", "", true, XmlError::CannotOpenFile, ""},
        {"white space only", L"blank.xml", "  \r\n", true, XmlError::DocumentEmpty, ""},
        {"byte-order mark and an element", L"bom.xml", "\xEF\xBB\xBF<a x='1'/>", true, XmlError::NoError, "E:a[x=1]()"},
        {"a folder is no file", L"", "", false, XmlError::CannotOpenFile, ""},
        {"a name outside the ANSI code page", L"\u97F3\u4E50 \u00E9\u0416.xml", "<a/>", true, XmlError::NoError, "E:a[]()"},
    };
    for (const auto& c : cases) {
        const std::wstring path = dir / c.file;
        if (c.write) {
            ASSERT_TRUE(zup::test::WriteFileBytes(path, c.content)) << c.name;
        }
        XmlDocument d;
        EXPECT_EQ(d.LoadFromFile(path.c_str()), c.error == XmlError::NoError) << c.name;
        EXPECT_STREQ(XmlErrorName(d.Error()), XmlErrorName(c.error)) << c.name;
        EXPECT_EQ(Describe(d), c.tree) << c.name;
        EXPECT_EQ(d.Value(), Narrow(path, CP_UTF8)) << c.name << ": the path, as tree text";
    }
}

TEST(XmlParser, TheFileIsNotHeldOpenAfterLoading) {
    zup::test::TempDir dir;
    const std::wstring path = dir / L"a.xml";
    ASSERT_TRUE(zup::test::WriteFileBytes(path, "<a/>"));
    XmlDocument d;
    ASSERT_TRUE(d.LoadFromFile(path.c_str()));
    EXPECT_TRUE(::DeleteFileW(path.c_str())) << "error " << ::GetLastError();
}

}  // namespace
