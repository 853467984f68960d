// Parsing in place: every routine takes a position and the end of the input and returns where it
// stopped; a routine that fails records its code and returns the end, which stops every caller
// above it. Positions never pass the end, and a zero byte ends every scan as the end does.
#include "xml/XmlDocument.h"

#include <emmintrin.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace zup::xml {

namespace {

// The run-time library's isspace, isalpha and isalnum in the default locale: ASCII only. Looked up
// in a table, since every byte of the input passes one of these.
enum CharClass : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };

struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses() {
        for (int c = 0x09; c <= 0x0D; ++c) of[c] = kSpace;
        of[0x20] = kSpace;
        for (int c = 0; c < 26; ++c) of['A' + c] = of['a' + c] = kNameStart | kNameChar;
        for (int c = '0'; c <= '9'; ++c) of[c] = kNameChar;
        of['_'] = kNameStart | kNameChar;
        of['-'] = of[':'] = kNameChar;
    }
};
constexpr CharClasses kClasses;

bool Is(char c, CharClass kind) noexcept { return (kClasses.of[static_cast<unsigned char>(c)] & kind) != 0; }
bool IsSpace(char c) noexcept { return Is(c, kSpace); }
bool IsNameStart(char c) noexcept { return Is(c, kNameStart); }
bool IsNameChar(char c) noexcept { return Is(c, kNameChar); }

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

// The end of the name at `p`; null when no name starts there.
const char* NameEnd(const char* p, const char* end) noexcept {
    if (p >= end || *p == 0 || !IsNameStart(*p)) return nullptr;
    const char* q = p + 1;
    while (q < end && IsNameChar(*q)) ++q;
    return q;
}

// memcmp for the few bytes of a name or an entity, without the call.
bool SameBytes(const char* a, const char* b, std::size_t size) noexcept {
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// At "&": the character it stands for and the position after it. Hexadecimal and decimal
// references and unknown entities stay in the text as written; an entity cut off by the end of the
// input still counts, and then the position is the end.
const char* DecodeEntity(const char* p, const char* end, char& character) noexcept {
    const std::size_t remaining = static_cast<std::size_t>(end - p);
    character = '&';
    if (SameBytes(p, "&#x", remaining < 3 ? remaining : 3)) return p + 1;
    for (const Entity& e : kEntities) {
        if (remaining >= 2 && e.text[1] != p[1]) continue;  // the byte after "&" tells them apart
        const std::size_t n = remaining < e.length ? remaining : e.length;
        if (SameBytes(p, e.text, n)) {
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
    for (char c : text.ValueView())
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

// The bytes from `p` to `stop` with entities decoded, into `out` (which has room for all of them,
// and may be `p` itself: the decoded text is never longer); returns how many were written. No entity reaches past `stop`, the first quote or zero byte, since
// none holds either; `end` limits an entity cut off by the end of the input, as the scan does.
std::size_t DecodeInto(char* out, const char* p, const char* stop, const char* end) noexcept {
    char* o = out;
    while (p < stop) {
        if (*p == '&') {
            p = DecodeEntity(p, end, *o++);
        } else {
            const char* run = p;
            while (p < stop && *p != '&') ++p;
            std::memmove(o, run, static_cast<std::size_t>(p - run));  // in place, `o` trails `p`
            o += p - run;
        }
    }
    return static_cast<std::size_t>(o - out);
}

constexpr std::size_t kLargeText = 400 * 1024;  // its tree takes a MiB or more

// The end tag of the element named `name` at `p`, matched folded like every end marker.
bool EndTagAt(const char* p, const char* end, std::string_view name) noexcept {
    const std::size_t n = name.size();
    if (static_cast<std::size_t>(end - p) < n + 3) return false;
    return MatchesAt(p, end, "</", Compare::Folded) && MatchesAt(p + 2, end, name.data(), n, Compare::Folded) &&
           (p[n + 2] | 0x20) == ('>' | 0x20);
}

// The first quote or zero byte from `p` on, or `end`; `entities` is set when an "&" comes before
// it. Sixteen bytes at a time where the input allows (every processor the add-in runs on has SSE2).
const char* QuotedEnd(const char* p, const char* end, char quote, bool& entities) noexcept {
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i ampersands = _mm_set1_epi8('&');
    const __m128i zeros = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, zeros));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(ends));
        const unsigned amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersands)));
        if (stops) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
            if (amps & ((1u << at) - 1)) entities = true;
            return p + at;
        }
        if (amps) entities = true;
        p += 16;
    }
    for (; p < end && *p != quote && *p != 0; ++p)
        if (*p == '&') entities = true;
    return p;
}

// Copies a short run byte by byte: most names and values are a few bytes long, shorter than the
// cost of a call.
void CopyBytes(char* to, const char* from, std::size_t size) noexcept {
    if (size > 32) {
        std::memcpy(to, from, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

// Text of ASCII bytes reads the same in UTF-8 and in every code page the parser meets (they all
// extend ASCII), so it needs no conversion: most values are such.
bool IsAscii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Where `at` lies in the text that begins at `begin`: lines and columns count from 1, a column in the
// characters of the text's encoding (a UTF-8 continuation byte, or a double-byte character's second
// byte, adds none).
XmlTextPlace PlaceIn(const char* begin, const char* at, int encoding) noexcept {
    if (!begin || at < begin) return {};
    const UINT codePage = encoding == EncodingUnknown ? CP_ACP : static_cast<UINT>(encoding);
    XmlTextPlace place{1, 1};
    for (const char* p = begin; p < at; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || (c == '\r' && (p + 1 >= at || p[1] != '\n'))) {
            ++place.line;
            place.column = 1;
        } else if (c != '\r') {  // a carriage return before a line feed is part of that line end
            if (codePage != CP_UTF8 || (c & 0xC0) != 0x80) ++place.column;
            if (codePage != CP_UTF8 && c >= 0x80 && p + 1 < at && ::IsDBCSLeadByteEx(codePage, c)) ++p;
        }
    }
    return place;
}

// The code page that a declaration's encoding names, compared without regard to letter case; -1 for
// a name the parser does not read.
int CodePageNamed(const std::string& name) noexcept {
    if (EqualsIgnoringAsciiCase(name, "UTF-8")) return CP_UTF8;
    if (EqualsIgnoringAsciiCase(name, "GB2312")) return 936;
    return -1;
}

}  // namespace

bool ToTreeText(std::string& target, const char* raw, int encoding) {
    const std::string_view text = raw ? raw : "";
    if (encoding == static_cast<int>(CP_UTF8) || IsAscii(text)) {
        if (raw != target.c_str()) target.assign(text.data(), text.size());
        return true;
    }
    const UINT codePage = encoding == EncodingUnknown ? CP_ACP : static_cast<UINT>(encoding);
    target = Narrow(Widen(text, codePage), CP_UTF8);  // converted whole before it is stored: `raw` may be `target`'s
    return true;
}

// The parse of elements, attributes and declarations. Only a document's own parse puts nodes and
// texts into its storage; a node parsed on its own (no storage) keeps its texts in strings of its own.
struct XmlParse {
    // `begin`: where the text starts, for the place of an error. `ownText`: the input is the
    // document's own copy in its storage, so a value may stay where it is, ended by a zero byte
    // written over its closing quote once that has been read.
    XmlParse(XmlDocument* document, XmlArena* arena, const char* begin, bool ownText = false) noexcept
        : document_(document), arena_(arena), begin_(begin), ownText_(ownText) {}

    const char* Node(XmlNode& node, const char* p, const char* end, int encoding, int depth);
    const char* Element(XmlElement& e, const char* p, const char* end, int encoding, int depth);
    const char* Content(XmlElement& e, const char* p, const char* end, int encoding, int depth);
    const char* Attribute(XmlAttribute& a, const char* p, const char* end, int encoding);
    const char* Text(XmlText& text, const char* p, const char* end, int encoding);
    const char* Declaration(XmlDeclaration& d, const char* p, const char* end, int encoding);
    const char* Comment(XmlComment& c, const char* p, const char* end, int encoding);
    const char* Unknown(XmlUnknown& u, const char* p, const char* end);
    XmlNode* CreateNodeFor(XmlNode& parent, const char* p, const char* end) noexcept;
    // The encoding in which the text is read from here on, for the columns of an error's place.
    void SetEncoding(int encoding) noexcept { encoding_ = encoding; }

private:
    template <class Kind>
    Kind* Make() noexcept {
        return arena_ ? new (*arena_) Kind : new (std::nothrow) Kind;
    }
    // Records `code` in `document` (the parse's own by default), found at `at`.
    void Record(XmlError code, const char* at) noexcept { RecordIn(document_, code, at); }
    void RecordIn(XmlDocument* document, XmlError code, const char* at) noexcept {
        if (document) document->SetError(code, PlaceIn(begin_, at, encoding_));
    }
    unsigned ErrorsRecorded() const noexcept { return document_ ? document_->ErrorsRecorded() : 0; }

    // Parsed bytes as the tree keeps them. A failed copy throws std::bad_alloc, as a string that
    // cannot grow does; the load records OutOfMemory for both.
    void Store(XmlString& target, const char* bytes, std::size_t size);
    void StoreDecoded(XmlString& target, const char* p, const char* stop, const char* end);
    // The same for a name or a short value: the few names of a file and most short values (numbers,
    // extensions, program names) repeat from element to element, so each is stored once and shared.
    void StoreShared(XmlString& target, const char* bytes, std::size_t size);

    XmlDocument* document_;  // where errors go; may be null
    XmlArena* arena_;        // the document's storage; null for a node parsed on its own
    const char* begin_;
    bool ownText_;
    int encoding_ = EncodingUnknown;

    // Texts stored so far, by a hash of their length and three of their bytes; a newer text takes
    // the place of an older one with the same hash.
    struct Shared {
        const char* text;
        std::size_t size;
    };
    static constexpr unsigned kShared = 64;
    static constexpr std::size_t kShortValue = 16;  // longer values are names, commands: seldom the same
    Shared shared_[kShared] = {};
};

void XmlParse::Store(XmlString& target, const char* bytes, std::size_t size) {
    if (!arena_) {
        target.Set(std::string(bytes, size));
        return;
    }
    char* copy = arena_->BeginText(size + 1);
    if (!copy) throw std::bad_alloc();
    CopyBytes(copy, bytes, size);
    copy[size] = 0;
    arena_->CommitText(copy, size + 1);
    target.Refer(copy, size);
}

void XmlParse::StoreDecoded(XmlString& target, const char* p, const char* stop, const char* end) {
    const std::size_t capacity = static_cast<std::size_t>(stop - p);
    if (!arena_) {
        std::string decoded(capacity, '\0');
        decoded.resize(DecodeInto(decoded.data(), p, stop, end));
        target.Set(std::move(decoded));
        return;
    }
    char* text = arena_->BeginText(capacity + 1);
    if (!text) throw std::bad_alloc();
    const std::size_t size = DecodeInto(text, p, stop, end);
    text[size] = 0;
    arena_->CommitText(text, size + 1);
    target.Refer(text, size);
}

void XmlParse::StoreShared(XmlString& target, const char* bytes, std::size_t size) {
    if (!arena_ || size == 0) {
        Store(target, bytes, size);
        return;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned hash =
        (static_cast<unsigned>(size) * 37 + byte(0) * 11 + byte(size / 2) * 5 + byte(size - 1)) % kShared;
    Shared& slot = shared_[hash];
    if (slot.size == size && SameBytes(slot.text, bytes, size)) {
        target.Refer(slot.text, size);
        return;
    }
    Store(target, bytes, size);
    slot = {target.CStr(), size};
}

// The node that the markup at `p` calls for, still unlinked but knowing its parent; null when no
// markup starts there or the node cannot be made (then OutOfMemory is recorded).
XmlNode* XmlParse::CreateNodeFor(XmlNode& parent, const char* p, const char* end) noexcept {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') return nullptr;
    XmlNode* node;
    if (MatchesAt(p, end, "<?xml", Compare::Exact)) node = Make<XmlDeclaration>();
    else if (p + 1 < end && IsNameStart(p[1])) node = Make<XmlElement>();
    else if (MatchesAt(p, end, "<!--", Compare::Folded)) node = Make<XmlComment>();
    else node = Make<XmlUnknown>();
    if (!node) {
        Record(XmlError::OutOfMemory, p);
        return nullptr;
    }
    node->SetParent(&parent);
    return node;
}

// Every kind but text is parsed here, with the document's storage (an element knows its depth).
const char* XmlParse::Node(XmlNode& node, const char* p, const char* end, int encoding, int depth) {
    switch (node.Type()) {
    case XmlNodeType::Element: return Element(*node.AsElement(), p, end, encoding, depth);
    case XmlNodeType::Declaration: return Declaration(static_cast<XmlDeclaration&>(node), p, end, encoding);
    case XmlNodeType::Comment: return Comment(static_cast<XmlComment&>(node), p, end, encoding);
    case XmlNodeType::Unknown: return Unknown(static_cast<XmlUnknown&>(node), p, end);
    default: return node.ParseFrom(p, end, encoding);
    }
}

// ---- document

void XmlDocument::ExpectTreeFor(std::size_t text, std::size_t more) noexcept {
    // A preset file's tree takes about two and a half times the bytes of its text; a large one is
    // given one block for all of it rather than hundreds of small ones.
    if (text >= kLargeText && text < static_cast<std::size_t>(-1) / 4) arena_.Expect(text / 2 * 5 + 1024 + more);
}

const char* XmlDocument::ParseFrom(const char* p, const char* end, int encoding) {
    return ParseText(p, end, encoding, false);
}

namespace {

enum class Utf16Order { None, LittleEndian, BigEndian };

Utf16Order Utf16MarkAt(const char* p, const char* end) noexcept {
    if (end - p < 2) return Utf16Order::None;
    const auto first = static_cast<unsigned char>(p[0]);
    const auto second = static_cast<unsigned char>(p[1]);
    if (first == 0xFF && second == 0xFE) return Utf16Order::LittleEndian;
    if (first == 0xFE && second == 0xFF) return Utf16Order::BigEndian;
    return Utf16Order::None;
}

// UTF-16 bytes after their byte-order mark as UTF-8; a last odd byte stands for a character cut off.
std::string Utf16BytesToUtf8(const char* p, const char* end, Utf16Order order) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const std::size_t count = static_cast<std::size_t>(end - p);
    std::wstring units(count / 2 + count % 2, L'\0');
    for (std::size_t i = 0; i + 1 < count; i += 2)
        units[i / 2] = static_cast<wchar_t>(order == Utf16Order::LittleEndian ? bytes[i] | bytes[i + 1] << 8
                                                                              : bytes[i] << 8 | bytes[i + 1]);
    if (count % 2) units.back() = 0xFFFD;
    return Narrow(units, CP_UTF8);
}

}  // namespace

// The text's encoding, by what its bytes say: a UTF-16 byte-order mark makes it UTF-16 (converted
// to UTF-8 first); else a declaration naming UTF-8 or GB2312, in any letter case, decides from there
// on; before one, and without one, the text is UTF-8 when it is well-formed UTF-8 and in the ANSI
// code page otherwise. A UTF-8 byte-order mark is passed over and decides nothing: a file with one
// and bytes of the ANSI code page after it reads as those.
const char* XmlDocument::ParseText(const char* p, const char* end, int encoding, bool ownText) {
    if (const Utf16Order order = Utf16MarkAt(p, end); order != Utf16Order::None) {
        const std::string utf8 = Utf16BytesToUtf8(p + 2, end, order);
        ExpectTreeFor(utf8.size(), utf8.size() + 1);
        char* text = arena_.BeginText(utf8.size() + 1);
        if (!text) throw std::bad_alloc();
        std::memcpy(text, utf8.data(), utf8.size());
        text[utf8.size()] = 0;
        arena_.CommitText(text, utf8.size() + 1);
        ParseText(text, text + utf8.size(), CP_UTF8, true);
        return end;
    }
    if ((encoding == EncodingUnknown || encoding == static_cast<int>(CP_UTF8)) && end - p >= 4 &&
        MatchesAt(p, end, "\xEF\xBB\xBF", Compare::Exact))
        p += 3;
    const char* const begin = p;
    bool named = encoding != EncodingUnknown;
    if (!named) encoding = static_cast<int>(Utf8OrAnsiCodePage(std::string_view(p, static_cast<std::size_t>(end - p))));
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        SetError(XmlError::DocumentEmpty, PlaceIn(begin, p < end ? p : end, encoding));
        return end;
    }
    if (!ownText) ExpectTreeFor(static_cast<std::size_t>(end - p), 0);
    XmlParse parse(this, &arena_, begin, ownText);
    parse.SetEncoding(encoding);
    while (*p != 0) {
        std::unique_ptr<XmlNode> node(parse.CreateNodeFor(*this, p, end));
        if (!node) break;
        p = parse.Node(*node, p, end, encoding, 0);
        const XmlNode* added = AppendChild(node.release());
        if (!named && added->Type() == XmlNodeType::Declaration) {
            const int declared = CodePageNamed(static_cast<const XmlDeclaration*>(added)->Encoding());
            if (declared >= 0) {
                encoding = declared;
                named = true;
                parse.SetEncoding(encoding);
            }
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
    return XmlParse(OwnerDocument(), nullptr, p).Element(*this, p, end, encoding, 0);
}

const char* XmlParse::Element(XmlElement& e, const char* p, const char* end, int encoding, int depth) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        Record(XmlError::ElementSyntax, p);
        return end;
    }
    if (depth >= MaxElementDepth) {
        Record(XmlError::ElementDepth, p);
        return end;
    }
    p = SkipSpace(p + 1, end);
    if (p >= end || *p == 0) return end;
    const char* nameEnd = NameEnd(p, end);
    StoreShared(e.value_, p, nameEnd ? static_cast<std::size_t>(nameEnd - p) : 0);
    if (!nameEnd || nameEnd >= end || *nameEnd == 0) {
        Record(XmlError::ElementName, nameEnd ? nameEnd : p);
        return end;
    }
    p = nameEnd;

    for (;;) {
        if (*p == 0) return p;
        p = SkipSpace(p, end);
        if (p >= end || *p == 0) {
            Record(XmlError::AttributeSyntax, p);
            return end;
        }
        if (*p == '/') {
            if (p + 1 < end && p[1] == '>') return p + 2;
            Record(XmlError::EmptyTagSyntax, p);
            return end;
        }
        if (*p == '>') {
            const char* q = Content(e, p + 1, end, encoding, depth);
            if (q >= end || *q == 0) return end;
            const std::string_view name = e.value_.View();
            if (EndTagAt(q, end, name)) return q + name.size() + 3;
            Record(XmlError::EndTagMismatch, q);
            return end;
        }
        std::unique_ptr<XmlAttribute> attribute(Make<XmlAttribute>());
        if (!attribute) {
            Record(XmlError::OutOfMemory, p);
            return end;
        }
        attribute->SetDocument(document_);
        const char* const start = p;
        p = Attribute(*attribute, p, end, encoding);
        if (p >= end || *p == 0) {
            Record(XmlError::ElementSyntax, start);  // over the attribute's own code
            return end;
        }
        e.attributes_.Append(attribute.release());
    }
}

const char* XmlParse::Content(XmlElement& e, const char* p, const char* end, int encoding, int depth) {
    p = SkipSpace(p, end);
    if (p >= end) {
        Record(XmlError::ElementContent, end);
        return end;
    }
    for (;;) {
        if (*p == 0) return p;
        if (*p != '<') {
            std::unique_ptr<XmlText> text(Make<XmlText>());
            if (!text) {
                Record(XmlError::OutOfMemory, p);
                return end;
            }
            text->SetParent(&e);
            const char* q = Text(*text, p, end, encoding);
            // A byte that ends a text where it starts (0x1C folds to "<") would be read again and
            // again: the content cannot be read past it.
            if (q == p) {
                Record(XmlError::ElementContent, p);
                return end;
            }
            if (!IsAllWhiteSpace(*text)) e.AppendChild(text.release());
            p = q;
        } else {
            if (MatchesAt(p, end, "</", Compare::Folded)) return p;
            std::unique_ptr<XmlNode> child(CreateNodeFor(e, p, end));
            if (!child) return end;
            const unsigned recordedBefore = ErrorsRecorded();
            p = Node(*child, p, end, encoding, depth + 1);
            e.AppendChild(child.release());
            // A child that failed has said why; only content that merely runs out is recorded here.
            if (p >= end && ErrorsRecorded() != recordedBefore) return end;
        }
        p = SkipSpace(p, end);
        if (p >= end) {
            Record(XmlError::ElementContent, end);
            return end;
        }
    }
}

// ---- attributes

const char* XmlAttribute::ParseFrom(const char* p, const char* end, int encoding) {
    return XmlParse(nullptr, nullptr, p).Attribute(*this, p, end, encoding);
}

const char* XmlParse::Attribute(XmlAttribute& a, const char* p, const char* end, int encoding) {
    const auto fail = [&](const char* at) {
        RecordIn(a.document_, XmlError::AttributeSyntax, at);
        return end;
    };
    p = SkipSpace(p, end);
    if (p >= end || *p == 0) return fail(p);
    const char* nameEnd = NameEnd(p, end);
    StoreShared(a.name_, p, nameEnd ? static_cast<std::size_t>(nameEnd - p) : 0);
    if (!nameEnd || nameEnd >= end || *nameEnd == 0) return fail(nameEnd ? nameEnd : p);
    p = SkipSpace(nameEnd, end);
    if (p >= end || *p != '=') return fail(p);
    p = SkipSpace(p + 1, end);
    if (p >= end) return fail(p);
    if (encoding != static_cast<int>(CP_UTF8)) {
        // Other text goes through a working string and is converted.
        std::string raw;
        if (*p == '\'' || *p == '"') {
            const char marker[] = {*p, 0};
            raw = DelimitedBuffer();
            p = ReadDelimitedText(p + 1, end, raw, false, marker, Compare::Exact);
        } else {
            const char* q = p;
            while (q < end && *q != 0 && !IsSpace(*q) && *q != '/' && *q != '>') ++q;
            raw.assign(p, q);
            p = q;
        }
        std::string converted;
        ToTreeText(converted, raw.c_str(), encoding);
        Store(a.value_, converted.data(), converted.size());
        return p;
    }
    // UTF-8 is kept as it is: the value is the bytes of the input, copied once, and decoded only
    // where an entity needs it.
    if (*p == '\'' || *p == '"') {
        // Only the quote itself ends the value. Folded, the control byte 0x02 (0x07 in single
        // quotes) would end it too: the printer writes such bytes as they are, so a saved value
        // holding one would cut its element short and the whole file would no longer load.
        const char quote = *p++;
        bool entities = false;
        const char* q = QuotedEnd(p, end, quote, entities);
        const std::size_t size = static_cast<std::size_t>(q - p);
        if (ownText_) {
            char* text = const_cast<char*>(p);  // the document's own copy of the input
            const std::size_t kept = entities ? DecodeInto(text, p, q, end) : size;
            // Over the closing quote, a zero byte or the zero after the input; nothing reads there again.
            text[kept] = 0;
            a.value_.Refer(text, kept);
        } else if (entities) StoreDecoded(a.value_, p, q, end);
        else if (size <= kShortValue) StoreShared(a.value_, p, size);
        else Store(a.value_, p, size);
        // Past the quote, or the end when the input ends with it or before it.
        return end - q > 1 ? q + 1 : end;
    }
    const char* q = p;
    while (q < end && *q != 0 && !IsSpace(*q) && *q != '/' && *q != '>') ++q;
    Store(a.value_, p, static_cast<std::size_t>(q - p));
    return q;
}

// ---- leaf nodes

const char* XmlText::ParseFrom(const char* p, const char* end, int encoding) {
    return XmlParse(nullptr, nullptr, p).Text(*this, p, end, encoding);
}

const char* XmlParse::Text(XmlText& text, const char* p, const char* end, int encoding) {
    std::string raw;
    if (encoding == static_cast<int>(CP_UTF8)) {
        const char* stop = ScanDelimited(p, end, raw, true, "<", 1);
        Store(text.value_, raw.data(), raw.size());
        return stop;
    }
    raw = DelimitedBuffer();
    const char* stop = ScanDelimited(p, end, raw, true, "<", 1);
    std::string converted;
    ToTreeText(converted, raw.c_str(), encoding);
    text.value_.Set(std::move(converted));
    return stop;
}

const char* XmlComment::ParseFrom(const char* p, const char* end, int encoding) {
    return XmlParse(OwnerDocument(), nullptr, p).Comment(*this, p, end, encoding);
}

const char* XmlParse::Comment(XmlComment& c, const char* p, const char* end, int encoding) {
    c.value_.Set({});
    p = SkipSpace(p, end);
    if (p >= end || !MatchesAt(p, end, "<!--", Compare::Folded) || end - p == 4) {
        Record(XmlError::CommentSyntax, p);
        return end;
    }
    std::string raw = DelimitedBuffer();
    p = ReadDelimitedText(p + 4, end, raw, false, "-->");
    std::string converted;
    ToTreeText(converted, raw.c_str(), encoding);
    c.value_.Set(std::move(converted));
    return p;
}

const char* XmlUnknown::ParseFrom(const char* p, const char* end, int) {
    return XmlParse(OwnerDocument(), nullptr, p).Unknown(*this, p, end);
}

const char* XmlParse::Unknown(XmlUnknown& u, const char* p, const char* end) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        Record(XmlError::UnknownSyntax, p);
        return end;
    }
    const char* q = p + 1;
    while (q < end && *q != '>' && *q != 0) ++q;
    u.value_.Set(std::string(p + 1, q));
    if (q >= end) {
        Record(XmlError::UnknownSyntax, p);
        return end;
    }
    return *q == '>' ? q + 1 : q;
}

const char* XmlDeclaration::ParseFrom(const char* p, const char* end, int encoding) {
    return XmlParse(OwnerDocument(), nullptr, p).Declaration(*this, p, end, encoding);
}

const char* XmlParse::Declaration(XmlDeclaration& d, const char* p, const char* end, int encoding) {
    d.version_.clear();
    d.encoding_.clear();
    d.standalone_.clear();
    p = SkipSpace(p, end);
    if (p >= end || !MatchesAt(p, end, "<?xml", Compare::Exact)) {
        Record(XmlError::DeclarationSyntax, p);
        return end;
    }
    p += 5;
    while (p < end) {
        if (*p == 0) return end;
        if (*p == '>') return p + 1;
        p = SkipSpace(p, end);
        if (p >= end) break;
        std::string* target = MatchesAt(p, end, "version", Compare::Exact)      ? &d.version_
                              : MatchesAt(p, end, "encoding", Compare::Exact)   ? &d.encoding_
                              : MatchesAt(p, end, "standalone", Compare::Exact) ? &d.standalone_
                                                                                 : nullptr;
        if (target) {
            // Read as an attribute of the document, so that a broken value is recorded like one.
            XmlAttribute pseudo;
            pseudo.SetDocument(document_);
            p = Attribute(pseudo, p, end, encoding);
            target->assign(pseudo.ValueView());
        } else {
            while (p < end && *p != 0 && !IsSpace(*p) && *p != '>') ++p;  // passes over "?" of "?>"
        }
    }
    return end;
}

}  // namespace zup::xml
