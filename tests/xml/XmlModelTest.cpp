// The document tree: finding nodes, attributes, copies, ownership and the error codes.
#include "xml/XmlDocument.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zup;

namespace {

using namespace zup::xml;
using zup::test::Describe;

// Parses `text` into `document` (tests below build on real trees rather than hand-made ones).
void Load(XmlDocument& document, const std::string& text) {
    ASSERT_TRUE(document.LoadFromText(text.data(), text.data() + text.size()))
        << text << ": " << XmlErrorName(document.Error());
}

TEST(XmlModel, FindChildMatchesAnyKindButFirstElementNamedOnlyElements) {
    XmlDocument d;
    Load(d, "<r><!--x-->text<x>x</x><x/></r>");
    XmlElement* r = d.FirstElement();
    ASSERT_NE(r, nullptr);
    const XmlNode* found = r->FindChild("x");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Type(), XmlNodeType::Comment);
    EXPECT_EQ(found->FindNextSibling("x")->Type(), XmlNodeType::Element);
    XmlElement* e = r->FirstElementNamed("x");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Describe(*e), "E:x[](T:\"x\")");
    EXPECT_EQ(r->FirstElementNamed("missing"), nullptr);
    EXPECT_EQ(r->FindChild("text")->Type(), XmlNodeType::Text);
}

TEST(XmlModel, NextElementTakesAnyName) {
    XmlDocument d;
    Load(d, "<r><a/>t<!--c--><b/><a/></r>");
    XmlElement* a = d.FirstElement()->FirstElementNamed("a");
    ASSERT_NE(a, nullptr);
    XmlElement* next = a->NextElement();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Value(), "b");
    ASSERT_NE(next->NextElement(), nullptr);
    EXPECT_EQ(next->NextElement()->Value(), "a");
    EXPECT_EQ(next->NextElement()->NextElement(), nullptr);
}

TEST(XmlModel, MissingAndEmptyAttributesReadTheSame) {
    XmlDocument d;
    Load(d, "<a empty='' x='1'/>");
    const XmlElement& a = *d.FirstElement();
    EXPECT_EQ(a.GetAttribute("missing"), "");
    EXPECT_EQ(a.GetAttribute("empty"), "");
    EXPECT_EQ(a.GetAttribute("x"), "1");
    EXPECT_EQ(a.GetAttribute("X"), "") << "names compare byte for byte";
}

TEST(XmlModel, SameNamedAttributesFirstOneWins) {
    XmlDocument d;
    Load(d, "<a x='1' y='2' x='3'/>");
    XmlElement& a = *d.FirstElement();
    EXPECT_EQ(a.GetAttribute("x"), "1");
    a.SetAttribute("x", "changed");
    EXPECT_EQ(Describe(a), "E:a[x=changed;y=2;x=3]()");
    a.SetAttribute("z", "new");
    EXPECT_EQ(Describe(a), "E:a[x=changed;y=2;x=3;z=new]()");
}

TEST(XmlModel, CopyMergesSameNamedAttributesAndCopiesChildren) {
    XmlDocument d;
    Load(d, "<a x='1' y='2' x='3'><b k='v'>t</b><!--c--><?pi?></a>");
    XmlDocument other;
    XmlElement* root = other.AppendElement("r");
    ASSERT_NE(root, nullptr);
    XmlNode* copy = root->AppendChildCopy(*d.FirstElement());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Describe(*copy), "E:a[x=3;y=2](E:b[k=v](T:\"t\") C:\"c\" U:\"?pi?\")");
    EXPECT_EQ(copy->Parent(), root);
    // The copy lives in its own document: the source may go first.
    Load(d, "<z/>");
    EXPECT_EQ(Describe(other), "E:r[](E:a[x=3;y=2](E:b[k=v](T:\"t\") C:\"c\" U:\"?pi?\"))");
}

TEST(XmlModel, AppendedNodesLinkInOrder) {
    XmlDocument d;
    XmlNode* first = d.AppendDeclaration("1.0", "UTF-8", "yes");
    XmlNode* second = d.AppendElement("preset");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Parent(), &d);
    EXPECT_EQ(d.FirstChild(), first);
    EXPECT_EQ(d.LastChild(), second);
    EXPECT_EQ(first->NextSibling(), second);
    EXPECT_EQ(second->PreviousSibling(), first);
    EXPECT_EQ(Describe(d), "D:1.0|UTF-8|yes E:preset[]()");
    EXPECT_EQ(second->OwnerDocument(), &d);
    // A whole document copied into another brings its top-level nodes.
    XmlDocument copy;
    const XmlNode* copied = copy.AppendChildCopy(d);
    EXPECT_EQ(copied, copy.FirstChild());
    EXPECT_EQ(Describe(copy), "D:1.0|UTF-8|yes E:preset[]()");
}

TEST(XmlModel, RemoveAllChildrenKeepsTheErrorCode) {
    XmlDocument d;
    const std::string text = "<a></b>";
    EXPECT_FALSE(d.LoadFromText(text.data(), text.data() + text.size()));
    ASSERT_NE(d.FirstChild(), nullptr);
    d.RemoveAllChildren();
    EXPECT_EQ(d.FirstChild(), nullptr);
    EXPECT_EQ(d.LastChild(), nullptr);
    EXPECT_EQ(d.Error(), XmlError::EndTagMismatch);
    // Only a new document starts clean: a later good load still reports the earlier failure.
    const std::string good = "<a/>";
    EXPECT_FALSE(d.LoadFromText(good.data(), good.data() + good.size()));
    EXPECT_EQ(Describe(d), "E:a[]()");
}

// A parsed tree keeps its texts in its document's storage, and equal short texts are stored once:
// changing one node or attribute must change no other, and every text reads the same as a string
// and in place.
TEST(XmlModel, ParsedTextsAreEachNodesOwn) {
    XmlDocument d;
    Load(d, "<r><p a='16' b='16' c='mp3'/><p a='16' b='x&amp;y'/></r>");
    XmlElement* first = d.FirstElement()->FirstElement();
    XmlElement* second = first->NextElement();
    EXPECT_TRUE(first->SetAttribute("a", "24"));
    EXPECT_TRUE(first->SetAttribute("b", "8"));
    EXPECT_EQ(Describe(d), "E:r[](E:p[a=24;b=8;c=mp3]() E:p[a=16;b=x&y]())");
    for (const XmlAttribute* a = second->Attributes().First(); a; a = second->Attributes().Next(*a)) {
        EXPECT_EQ(a->Value(), a->ValueView()) << a->Name();
        EXPECT_EQ(a->Name(), a->NameView());
        EXPECT_EQ(a->ValueView().data()[a->ValueView().size()], '\0') << a->Name();
    }
    EXPECT_TRUE(second->SetValue("q"));
    EXPECT_EQ(first->Value(), "p");
    EXPECT_EQ(second->ValueView(), "q");
}

// Nodes the parser made and nodes made afterwards live side by side in one tree and go with it.
TEST(XmlModel, ParsedAndNewNodesMix) {
    XmlDocument d;
    Load(d, "<r><p a='1' b='2'/></r>");
    XmlElement* r = d.FirstElement();
    r->AppendElement("n")->SetAttribute("x", "y");
    r->FirstElement()->SetAttribute("c", "3");
    EXPECT_EQ(Describe(d), "E:r[](E:p[a=1;b=2;c=3]() E:n[x=y]())");
    EXPECT_NE(r->AppendChildCopy(*r->FirstElement()), nullptr);
    EXPECT_EQ(Describe(d), "E:r[](E:p[a=1;b=2;c=3]() E:n[x=y]() E:p[a=1;b=2;c=3]())");
    // A new load gives the old tree and its storage back first.
    Load(d, "<s t='u'/>");
    EXPECT_EQ(Describe(d), "E:s[t=u]()");
}

// A text longer than a block of the document's storage gets a block of its own, which it may fill to
// an end that no node could start at; the nodes after it must go into a new block, not past it.
TEST(XmlModel, TextsLongerThanAStorageBlockLeaveTheNodesAfterThemIntact) {
    for (std::size_t n = 40000; n < 40008; ++n) {
        const std::string v(n, 'v');
        XmlDocument d;
        Load(d, "<r><a x='" + v + "'/><b y='1'/><c z='" + v + "&amp;'/><e/></r>");
        const XmlElement* r = d.FirstElement();
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->FirstElement()->GetAttribute("x"), v) << n;
        EXPECT_EQ(r->FirstElementNamed("b")->GetAttribute("y"), "1") << n;
        EXPECT_EQ(r->FirstElementNamed("c")->GetAttribute("z"), v + "&") << n;
        EXPECT_NE(r->FirstElementNamed("e"), nullptr) << n;
    }
}

TEST(XmlModel, ErrorCodesHaveNames) {
    const struct {
        XmlError code;
        int value;
        const char* name;
    } cases[] = {{XmlError::NoError, 0, "NoError"},
                 {XmlError::CannotOpenFile, 2, "CannotOpenFile"},
                 {XmlError::OutOfMemory, 3, "OutOfMemory"},
                 {XmlError::ElementSyntax, 4, "ElementSyntax"},
                 {XmlError::ElementName, 5, "ElementName"},
                 {XmlError::ElementContent, 6, "ElementContent"},
                 {XmlError::AttributeSyntax, 7, "AttributeSyntax"},
                 {XmlError::EmptyTagSyntax, 8, "EmptyTagSyntax"},
                 {XmlError::EndTagMismatch, 9, "EndTagMismatch"},
                 {XmlError::UnknownSyntax, 10, "UnknownSyntax"},
                 {XmlError::CommentSyntax, 11, "CommentSyntax"},
                 {XmlError::DeclarationSyntax, 12, "DeclarationSyntax"},
                 {XmlError::DocumentEmpty, 13, "DocumentEmpty"},
                 {XmlError::ElementDepth, 14, "ElementDepth"}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.code), c.value) << c.name;
        EXPECT_STREQ(XmlErrorName(c.code), c.name);
    }
    EXPECT_STREQ(XmlErrorName(static_cast<XmlError>(1)), "Unknown");
}

// Many nodes fill block after block of the storage, each one linked and readable to the last.
TEST(XmlModel, LongSiblingChainsAcrossStorageBlocks) {
    XmlDocument d;
    XmlElement* root = d.AppendElement("r");
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < 200000; ++i) {
        XmlElement* e = root->AppendElement("p");
        ASSERT_NE(e, nullptr) << i;
        ASSERT_TRUE(e->SetAttribute("i", std::to_string(i).c_str())) << i;
    }
    int count = 0;
    for (XmlElement* e = root->FirstElementNamed("p"); e; e = e->NextElement(), ++count)
        ASSERT_EQ(e->GetAttribute("i"), std::to_string(count));
    EXPECT_EQ(count, 200000);
    EXPECT_EQ(d.Error(), XmlError::NoError);
}

}  // namespace
