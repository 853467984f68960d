// Parsing in place: every routine takes a position and the end of the input and returns where it
// stopped; a routine that fails records its code and returns the end, which stops every caller
// above it. Positions never pass the end, and a zero byte ends every scan as the end does.
#include "xml/XmlDocument.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace xml {

namespace {

// The run-time library's isspace, isalpha and isalnum in the default locale: ASCII only.
bool IsSpace(char c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
bool IsLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) noexcept { return IsLetter(c) || c == '_'; }
bool IsNameChar(char c) noexcept { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == ':'; }

struct Entity {
    const char* text;
    std::size_t length;
    char character;
};
const Entity kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};

enum class Compare { Exact, Folded };

const char* SkipSpace(const char* p, const char* end) noexcept {
    if (p >= end || *p == 0) return end;
    while (p < end && IsSpace(*p)) ++p;
    return p;
}

// Folded compares the two bytes with bit 0x20 set in both (so letters match in either case, and so
// do some control bytes with punctuation: 0x1C with "<", 0x0D with "-").
bool MatchesAt(const char* p, const char* end, const char* literal, std::size_t length, Compare how) noexcept {
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char a = p[i];
        const char b = literal[i];
        if (how == Compare::Exact ? a != b : (a | 0x20) != (b | 0x20)) return false;
    }
    return true;
}

template <std::size_t N>
bool MatchesAt(const char* p, const char* end, const char (&literal)[N], Compare how) noexcept {
    return MatchesAt(p, end, literal, N - 1, how);
}

// Appends the name at `p` to `target`; null when no name starts there.
const char* ReadXmlName(const char* p, const char* end, std::string& target) {
    if (p >= end || *p == 0 || !IsNameStart(*p)) return nullptr;
    const char* q = p + 1;
    while (q < end && IsNameChar(*q)) ++q;
    target.append(p, q);
    return q;
}

// At "&": the character it stands for and the position after it. Hexadecimal and decimal
// references and unknown entities stay in the text as written; an entity cut off by the end of the
// input still counts, and then the position is the end.
const char* DecodeEntity(const char* p, const char* end, char& character) noexcept {
    const std::size_t remaining = static_cast<std::size_t>(end - p);
    character = '&';
    if (std::memcmp(p, "&#x", remaining < 3 ? remaining : 3) == 0) return p + 1;
    for (const Entity& e : kEntities) {
        const std::size_t n = remaining < e.length ? remaining : e.length;
        if (std::memcmp(p, e.text, n) == 0) {
            character = e.character;
            return p + n;
        }
    }
    return p + 1;
}

// Appends the text up to the end marker (matched folded unless told otherwise), a zero byte or the
// end, with entities decoded; returns where the scan stopped. With `collapse`, runs of white space
// become one blank and the text is trimmed.
const char* ScanDelimited(const char* p, const char* end, std::string& target, bool collapse, const char* marker,
                          std::size_t markerLength, Compare how = Compare::Folded) {
    if (collapse)
        while (p < end && IsSpace(*p)) ++p;
    const char fold = how == Compare::Folded ? 0x20 : 0;
    const char first = static_cast<char>(marker[0] | fold);
    bool spacePending = false;
    while (p < end && *p != 0) {
        if ((*p | fold) == first && MatchesAt(p, end, marker, markerLength, how)) break;
        if (collapse && IsSpace(*p)) {
            spacePending = true;
            ++p;
            continue;
        }
        if (spacePending) {
            target.push_back(' ');
            spacePending = false;
        }
        if (*p == '&') {
            char c;
            p = DecodeEntity(p, end, c);
            target.push_back(c);
            continue;
        }
        // A run of bytes that need no decision goes in at once.
        const char* run = p++;
        while (p < end && *p != 0 && *p != '&' && (*p | fold) != first && !(collapse && IsSpace(*p))) ++p;
        target.append(run, p);
    }
    return p;
}

// The position after the end marker, which is the end when the input ended first.
const char* ReadDelimitedText(const char* p, const char* end, std::string& target, bool collapse,
                              const char* marker, Compare how = Compare::Folded) {
    const std::size_t length = std::strlen(marker);
    const char* stop = ScanDelimited(p, end, target, collapse, marker, length, how);
    return static_cast<std::size_t>(end - stop) > length ? stop + length : end;
}

// A fresh working string: typical values need no reallocation.
std::string DelimitedBuffer() {
    std::string s;
    s.reserve(256);
    return s;
}

bool IsAllWhiteSpace(const XmlText& text) noexcept {
    for (char c : text.Value())
        if (!IsSpace(c)) return false;
    return true;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) noexcept {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// The node that the markup at `p` calls for, still unlinked but knowing its parent; null when no
// markup starts there or the node cannot be made (then OutOfMemory is recorded).
XmlNode* CreateNodeFor(XmlNode& parent, const char* p, const char* end) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') return nullptr;
    XmlNode* node;
    if (MatchesAt(p, end, "<?xml", Compare::Exact)) node = new (std::nothrow) XmlDeclaration;
    else if (p + 1 < end && IsNameStart(p[1])) node = new (std::nothrow) XmlElement;
    else if (MatchesAt(p, end, "<!--", Compare::Folded)) node = new (std::nothrow) XmlComment;
    else node = new (std::nothrow) XmlUnknown;
    if (!node) {
        if (XmlDocument* d = parent.OwnerDocument()) d->SetError(XmlError::OutOfMemory);
        return nullptr;
    }
    node->SetParent(&parent);
    return node;
}

unsigned ErrorsRecorded(XmlDocument* document) noexcept { return document ? document->ErrorsRecorded() : 0; }

}  // namespace

// ---- document

const char* XmlDocument::ParseFrom(const char* p, const char* end, int encoding) {
    if ((encoding == EncodingUnknown || encoding == static_cast<int>(CP_UTF8)) && end - p >= 4 &&
        MatchesAt(p, end, "\xEF\xBB\xBF", Compare::Exact))
        p += 3;  // the byte-order mark does not set the encoding; only a declaration does
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        SetError(XmlError::DocumentEmpty);
        return end;
    }
    while (*p != 0) {
        std::unique_ptr<XmlNode> node(CreateNodeFor(*this, p, end));
        if (!node) break;
        p = node->ParseFrom(p, end, encoding);
        const XmlNode* added = AppendChild(node.release());
        if (encoding == EncodingUnknown && added->Type() == XmlNodeType::Declaration) {
            const std::string& named = static_cast<const XmlDeclaration*>(added)->Encoding();
            if (named == "UTF-8") encoding = CP_UTF8;
            else if (EqualsIgnoringAsciiCase(named, "GB2312")) encoding = 936;
        }
        p = SkipSpace(p, end);
        if (p >= end) break;
    }
    return p;
}

bool XmlDocument::LoadFromText(const char* begin, const char* end, int encoding) noexcept {
    RemoveAllChildren();
    try {
        ParseFrom(begin, end, encoding);
    } catch (const std::exception&) {  // a string that could not grow
        SetError(XmlError::OutOfMemory);
    }
    return error_ == XmlError::NoError;
}

// ---- elements

const char* XmlElement::ParseFrom(const char* p, const char* end, int encoding) {
    return ParseAt(p, end, encoding, 0);
}

const char* XmlElement::ParseAt(const char* p, const char* end, int encoding, int depth) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        RecordError(XmlError::ElementSyntax);
        return end;
    }
    if (depth >= MaxElementDepth) {
        RecordError(XmlError::ElementDepth);
        return end;
    }
    p = SkipSpace(p + 1, end);
    if (p >= end || *p == 0) return end;
    value_.clear();
    p = ReadXmlName(p, end, value_);
    if (!p || p >= end || *p == 0) {
        RecordError(XmlError::ElementName);
        return end;
    }
    const std::string endTag = "</" + value_ + ">";

    for (;;) {
        if (*p == 0) return p;
        p = SkipSpace(p, end);
        if (p >= end || *p == 0) {
            RecordError(XmlError::AttributeSyntax);
            return end;
        }
        if (*p == '/') {
            if (p + 1 < end && p[1] == '>') return p + 2;
            RecordError(XmlError::EmptyTagSyntax);
            return end;
        }
        if (*p == '>') {
            const char* q = ParseContent(p + 1, end, encoding, depth);
            if (q >= end || *q == 0) return end;
            if (MatchesAt(q, end, endTag.data(), endTag.size(), Compare::Folded)) return q + endTag.size();
            RecordError(XmlError::EndTagMismatch);
            return end;
        }
        std::unique_ptr<XmlAttribute> attribute(new (std::nothrow) XmlAttribute);
        if (!attribute) {
            RecordError(XmlError::OutOfMemory);
            return end;
        }
        attribute->SetDocument(OwnerDocument());
        p = attribute->ParseFrom(p, end, encoding);
        if (p >= end || *p == 0) {
            RecordError(XmlError::ElementSyntax);  // over the attribute's own code
            return end;
        }
        attributes_.Append(attribute.release());
    }
}

const char* XmlElement::ParseContent(const char* p, const char* end, int encoding, int depth) {
    XmlDocument* document = OwnerDocument();
    p = SkipSpace(p, end);
    if (p >= end) {
        RecordError(XmlError::ElementContent);
        return end;
    }
    for (;;) {
        if (*p == 0) return p;
        if (*p != '<') {
            std::unique_ptr<XmlText> text(new (std::nothrow) XmlText);
            if (!text) {
                RecordError(XmlError::OutOfMemory);
                return end;
            }
            text->SetParent(this);
            const char* q = text->ParseFrom(p, end, encoding);
            // A byte that ends a text where it starts (0x1C folds to "<") would be read again and
            // again: the content cannot be read past it.
            if (q == p) {
                RecordError(XmlError::ElementContent);
                return end;
            }
            if (!IsAllWhiteSpace(*text)) AppendChild(text.release());
            p = q;
        } else {
            if (MatchesAt(p, end, "</", Compare::Folded)) return p;
            std::unique_ptr<XmlNode> child(CreateNodeFor(*this, p, end));
            if (!child) return end;
            const unsigned recordedBefore = ErrorsRecorded(document);
            XmlElement* element = child->AsElement();
            p = element ? element->ParseAt(p, end, encoding, depth + 1) : child->ParseFrom(p, end, encoding);
            AppendChild(child.release());
            // A child that failed has said why; only content that merely runs out is recorded here.
            if (p >= end && ErrorsRecorded(document) != recordedBefore) return end;
        }
        p = SkipSpace(p, end);
        if (p >= end) {
            RecordError(XmlError::ElementContent);
            return end;
        }
    }
}

// ---- attributes

const char* XmlAttribute::ParseFrom(const char* p, const char* end, int encoding) {
    const auto fail = [&] {
        if (document_) document_->SetError(XmlError::AttributeSyntax);
        return end;
    };
    p = SkipSpace(p, end);
    if (p >= end || *p == 0) return fail();
    name_.clear();
    p = ReadXmlName(p, end, name_);
    if (!p || p >= end || *p == 0) return fail();
    p = SkipSpace(p, end);
    if (p >= end || *p != '=') return fail();
    p = SkipSpace(p + 1, end);
    if (p >= end) return fail();

    // UTF-8 is stored as it is, so it is read straight into place; other text goes through
    // a working string and is converted.
    const bool inPlace = encoding == static_cast<int>(CP_UTF8);
    std::string converted;
    std::string& raw = inPlace ? value_ : converted;
    raw.clear();
    if (*p == '\'' || *p == '"') {
        const char marker[] = {*p, 0};
        if (!inPlace) raw = DelimitedBuffer();
        // Only the quote itself ends the value. Folded, the control byte 0x02 (0x07 in single
        // quotes) would end it too: the printer writes such bytes as they are, so a saved value
        // holding one would cut its element short and the whole file would no longer load.
        p = ReadDelimitedText(p + 1, end, raw, false, marker, Compare::Exact);
    } else {
        const char* q = p;
        while (q < end && *q != 0 && !IsSpace(*q) && *q != '/' && *q != '>') ++q;
        raw.assign(p, q);
        p = q;
    }
    if (!inPlace) ToTreeText(value_, raw.c_str(), encoding);
    return p;
}

// ---- leaf nodes

const char* XmlText::ParseFrom(const char* p, const char* end, int encoding) {
    value_.clear();
    if (encoding == static_cast<int>(CP_UTF8)) return ScanDelimited(p, end, value_, true, "<", 1);
    std::string raw = DelimitedBuffer();
    const char* stop = ScanDelimited(p, end, raw, true, "<", 1);
    ToTreeText(value_, raw.c_str(), encoding);
    return stop;
}

const char* XmlComment::ParseFrom(const char* p, const char* end, int encoding) {
    value_.clear();
    p = SkipSpace(p, end);
    if (p >= end || !MatchesAt(p, end, "<!--", Compare::Folded) || end - p == 4) {
        RecordError(XmlError::CommentSyntax);
        return end;
    }
    std::string raw = DelimitedBuffer();
    p = ReadDelimitedText(p + 4, end, raw, false, "-->");
    ToTreeText(value_, raw.c_str(), encoding);
    return p;
}

const char* XmlUnknown::ParseFrom(const char* p, const char* end, int) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        RecordError(XmlError::UnknownSyntax);
        return end;
    }
    const char* q = p + 1;
    while (q < end && *q != '>' && *q != 0) ++q;
    value_.assign(p + 1, q);
    if (q >= end) {
        RecordError(XmlError::UnknownSyntax);
        return end;
    }
    return *q == '>' ? q + 1 : q;
}

const char* XmlDeclaration::ParseFrom(const char* p, const char* end, int encoding) {
    version_.clear();
    encoding_.clear();
    standalone_.clear();
    p = SkipSpace(p, end);
    if (p >= end || !MatchesAt(p, end, "<?xml", Compare::Exact)) {
        RecordError(XmlError::DeclarationSyntax);
        return end;
    }
    p += 5;
    while (p < end) {
        if (*p == 0) return end;
        if (*p == '>') return p + 1;
        p = SkipSpace(p, end);
        if (p >= end) break;
        std::string* target = MatchesAt(p, end, "version", Compare::Exact)      ? &version_
                              : MatchesAt(p, end, "encoding", Compare::Exact)   ? &encoding_
                              : MatchesAt(p, end, "standalone", Compare::Exact) ? &standalone_
                                                                                 : nullptr;
        if (target) {
            // Read as an attribute of the document, so that a broken value is recorded like one.
            XmlAttribute pseudo;
            pseudo.SetDocument(OwnerDocument());
            p = pseudo.ParseFrom(p, end, encoding);
            *target = pseudo.Value();
        } else {
            while (p < end && *p != 0 && !IsSpace(*p) && *p != '>') ++p;  // passes over "?" of "?>"
        }
    }
    return end;
}

}  // namespace xml
