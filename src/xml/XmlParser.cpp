// Parsing in place: every routine takes a position and the end of the input and returns where it
// stopped; a routine that fails records its code and returns the end, which stops every caller
// above it. Positions never pass the end, and a zero byte ends every scan as the end does.
#include "xml/XmlDocument.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <exception>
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

// The text parsed is always the document's own copy, followed by a zero byte: a scan for bytes of a
// class that holds no zero stops there by itself.
const char* SkipSpace(const char* p, const char* end) noexcept {
    if (p >= end || *p == 0) return end;
    while (IsSpace(*p)) ++p;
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
    while (IsNameChar(*q)) ++q;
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
    if (remaining >= 6) {  // the whole of any entity is there to compare: the byte after "&" picks it
        const Entity* e = nullptr;
        switch (p[1]) {
        case 'a': e = p[2] == 'm' ? &kEntities[0] : &kEntities[4]; break;
        case 'l': e = &kEntities[1]; break;
        case 'g': e = &kEntities[2]; break;
        case 'q': e = &kEntities[3]; break;
        default: return p + 1;
        }
        if (!SameBytes(p + 2, e->text + 2, e->length - 2)) return p + 1;
        character = e->character;
        return p + e->length;
    }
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

bool IsAllWhiteSpace(std::string_view text) noexcept {
    for (char c : text)
        if (!IsSpace(c)) return false;
    return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, const char* b) noexcept {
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
    // Byte by byte, forwards (in place, `o` trails `p`): values are short, and a loop with one
    // branch that is nearly always taken costs less than copying runs of varying length.
    while (p < stop) {
        if (*p == '&') p = DecodeEntity(p, end, *o++);
        else *o++ = *p++;
    }
    return static_cast<std::size_t>(o - out);
}

// `count` blanks.
void Blanks(char* to, std::size_t count) noexcept {
    static constexpr char kBlanks[] = "                                ";
    for (; count > sizeof kBlanks - 1; count -= sizeof kBlanks - 1, to += sizeof kBlanks - 1)
        MoveShort(to, kBlanks, sizeof kBlanks - 1);
    MoveShort(to, kBlanks, count);
}

// The end tag of the element named `name` at `p`, matched folded like every end marker.
bool EndTagAt(const char* p, const char* end, std::string_view name) noexcept {
    const std::size_t n = name.size();
    if (static_cast<std::size_t>(end - p) < n + 3) return false;
    return MatchesAt(p, end, "</", Compare::Folded) && MatchesAt(p + 2, end, name.data(), n, Compare::Folded) &&
           (p[n + 2] | 0x20) == ('>' | 0x20);
}

// What a quoted value holds, as far as its parse cares.
struct QuotedValue {
    const char* end;          // the first quote or zero byte from its start on, or the end of the text
    const char* firstEntity;  // the first "&" before it, or null
    bool lineBreakAfterEntity;  // a line feed or carriage return from that "&" to the end
};

// Sixteen bytes at a time where the text allows (every processor the add-in runs on has SSE2);
// inline in the parse of an attribute, as that is in the loop over an element's attributes.
[[gnu::always_inline]] inline QuotedValue ScanQuoted(const char* p, const char* end, char quote) noexcept {
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i ampersands = _mm_set1_epi8('&');
    const __m128i zeros = _mm_setzero_si128();
    QuotedValue value{end, nullptr, false};
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, zeros))));
        // The bytes of the value in these sixteen.
        const unsigned inside = stops ? (1u << __builtin_ctz(stops)) - 1 : 0xFFFF;
        const unsigned amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersands))) & inside;
        if (amps && !value.firstEntity) value.firstEntity = p + __builtin_ctz(amps);
        if (value.firstEntity) {
            const unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))))) &
                                    inside;
            // Only those from the entity on, where it lies in these sixteen.
            const unsigned from = value.firstEntity > p ? ~((1u << (value.firstEntity - p)) - 1) : ~0u;
            if (breaks & from) value.lineBreakAfterEntity = true;
        }
        if (stops) {
            value.end = p + __builtin_ctz(stops);
            return value;
        }
        p += 16;
    }
    for (; p < end && *p != quote && *p != 0; ++p) {
        if (*p == '&' && !value.firstEntity) value.firstEntity = p;
        if ((*p == '\n' || *p == '\r') && value.firstEntity) value.lineBreakAfterEntity = true;
    }
    value.end = p;
    return value;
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
int CodePageNamed(std::string_view name) noexcept {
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

// The parse of a document's text in its own storage: nodes, attributes and texts go there, and a
// value of UTF-8 text stays where it is in the text, ended by a zero byte written over its closing
// quote once that has been read.
struct XmlParse {
    // `begin`: where the text starts, for the place of an error.
    XmlParse(XmlDocument& document, const char* begin) noexcept
        : document_(document), arena_(document.arena_), begin_(begin) {}

    // Parses the node that the markup at `p` calls for and links it as the last child of `parent`,
    // however its parse ends; returns null at once when no markup starts at `p` or the node cannot
    // be made (then OutOfMemory is recorded).
    XmlNode* Child(XmlNode& parent, const char*& p, const char* end, int encoding, int depth);
    const char* Element(XmlElement& e, const char* p, const char* end, int encoding, int depth);
    const char* Content(XmlElement& e, const char* p, const char* end, int encoding, int depth);
    // Inline in the loop over an element's attributes: a call per attribute would cost more than
    // most attributes take to parse.
    // Inline in the loop over an element's attributes: a call per attribute costs more than many
    // attributes take to parse.
    [[gnu::always_inline]] inline const char* Attribute(XmlAttribute& a, const char* p, const char* end, int encoding);
    // The value of an attribute in text that is not UTF-8, from its first byte (kept out of the
    // way of the usual case).
    [[gnu::noinline]] const char* ConvertedValue(XmlAttribute& a, const char* p, const char* end, int encoding);
    const char* Text(XmlElement& parent, const char* p, const char* end, int encoding);
    const char* Declaration(XmlDeclaration& d, const char* p, const char* end, int encoding);
    const char* Comment(XmlNode& c, const char* p, const char* end, int encoding);
    const char* Unknown(XmlNode& u, const char* p, const char* end);
    // The encoding in which the text is read from here on, for the columns of an error's place.
    void SetEncoding(int encoding) noexcept { encoding_ = encoding; }

private:
    template <class Kind, class... Args>
    Kind* Make(Args... args) noexcept {
        void* place = arena_.Allocate(sizeof(Kind));
        return place ? new (place) Kind(args...) : nullptr;
    }
    // Records `code`, found at `at`.
    void Record(XmlError code, const char* at) noexcept { document_.SetError(code, PlaceIn(begin_, at, encoding_)); }
    unsigned ErrorsRecorded() const noexcept { return document_.ErrorsRecorded(); }

    // Parsed bytes as the tree keeps them. A failed copy throws std::bad_alloc, as a string that
    // cannot grow does; the load records OutOfMemory for both.
    char* Copy(const char* bytes, std::size_t size);
    void Store(XmlString& target, const char* bytes, std::size_t size);
    void Store(XmlString& target, const std::string& text) { Store(target, text.data(), text.size()); }
    // A name that ends at `nameEnd`, read past: where the byte there is "=", a blank or a tab, it
    // ends in place, a zero byte written over that one (which counts as the same single column in
    // an error's place); otherwise it is stored.
    void KeepName(const char*& target, const char* name, char* nameEnd) {
        if (*nameEnd == '=' || *nameEnd == ' ' || *nameEnd == '\t') {
            *nameEnd = 0;
            target = name;
            return;
        }
        XmlString stored;
        StoreShared(stored, name, static_cast<std::size_t>(nameEnd - name));
        target = stored.CStr();
    }
    // The same for a name or a short value: the few names of a file and most short values (numbers,
    // extensions, program names) repeat from element to element, so each is stored once and shared.
    void StoreShared(XmlString& target, const char* bytes, std::size_t size);

    XmlDocument& document_;
    XmlArena& arena_;
    const char* begin_;
    int encoding_ = EncodingUnknown;

    // Texts stored so far, by a hash of their length and three of their bytes; a newer text takes
    // the place of an older one with the same hash.
    struct Shared {
        const char* text;
        std::size_t size;
    };
    static constexpr unsigned kShared = 64;
    Shared shared_[kShared] = {};
};

char* XmlParse::Copy(const char* bytes, std::size_t size) {
    char* copy = arena_.CopyText(bytes, size);
    if (!copy) throw std::bad_alloc();
    return copy;
}

void XmlParse::Store(XmlString& target, const char* bytes, std::size_t size) { target.Refer(Copy(bytes, size), size); }

void XmlParse::StoreShared(XmlString& target, const char* bytes, std::size_t size) {
    if (size == 0) {
        target.Refer("", 0);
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

XmlNode* XmlParse::Child(XmlNode& parent, const char*& p, const char* end, int encoding, int depth) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') return nullptr;
    XmlNode* node;
    // An element first, as most nodes are ("?" starts no name).
    if (p + 1 < end && IsNameStart(p[1])) node = Make<XmlElement>();
    else if (MatchesAt(p, end, "<?xml", Compare::Exact)) node = Make<XmlDeclaration>();
    else if (MatchesAt(p, end, "<!--", Compare::Folded)) node = Make<XmlComment>();
    else node = Make<XmlUnknown>();
    if (!node) {
        Record(XmlError::OutOfMemory, p);
        return nullptr;
    }
    node->parent_ = &parent;  // unlinked while it is parsed, but it finds its document
    switch (node->type_) {
    case XmlNodeType::Element: p = Element(*node->AsElement(), p, end, encoding, depth); break;
    case XmlNodeType::Declaration: p = Declaration(static_cast<XmlDeclaration&>(*node), p, end, encoding); break;
    case XmlNodeType::Comment: p = Comment(*node, p, end, encoding); break;
    default: p = Unknown(*node, p, end); break;
    }
    parent.Link(node);
    return node;
}

// ---- document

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

namespace {

// Copies `size` bytes; true when all of them are ASCII (which is well-formed UTF-8), found out in the
// same pass.
bool CopyAndCheckAscii(char* to, const char* from, std::size_t size) noexcept {
    __m128i seen = _mm_setzero_si128();
    std::size_t i = 0;
    for (; size - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
        seen = _mm_or_si128(seen, bytes);
    }
    bool ascii = _mm_movemask_epi8(seen) == 0;
    for (; i < size; ++i) {
        to[i] = from[i];
        if (static_cast<unsigned char>(from[i]) >= 0x80) ascii = false;
    }
    return ascii;
}

}  // namespace

void XmlDocument::ParseCopy(const char* begin, const char* end, int encoding) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    // A preset file's tree takes a little less than its text.
    arena_.ExpectTree(size);
    char* text = size < static_cast<std::size_t>(-1) ? arena_.AllocateText(size + 1) : nullptr;
    if (!text) throw std::bad_alloc();
    const bool ascii = CopyAndCheckAscii(text, begin, size);
    text[size] = 0;
    ParseText(text, text + size, encoding, ascii);
}

// The text's encoding, by what its bytes say: a UTF-16 byte-order mark makes it UTF-16 (converted
// to UTF-8 first); else a declaration naming UTF-8 or GB2312, in any letter case, decides from there
// on; before one, and without one, the text is UTF-8 when it is well-formed UTF-8 and in the ANSI
// code page otherwise. A UTF-8 byte-order mark is passed over and decides nothing: a file with one
// and bytes of the ANSI code page after it reads as those.
void XmlDocument::ParseText(char* text, char* end, int encoding, bool ascii) {
    const char* p = text;
    if (const Utf16Order order = Utf16MarkAt(p, end); order != Utf16Order::None) {
        const std::string utf8 = Utf16BytesToUtf8(p + 2, end, order);
        ParseCopy(utf8.data(), utf8.data() + utf8.size(), CP_UTF8);
        return;
    }
    if ((encoding == EncodingUnknown || encoding == static_cast<int>(CP_UTF8)) && end - p >= 4 &&
        MatchesAt(p, end, "\xEF\xBB\xBF", Compare::Exact))
        p += 3;
    const char* const begin = p;
    bool named = encoding != EncodingUnknown;
    if (!named)
        encoding = static_cast<int>(ascii ? CP_UTF8 : Utf8OrAnsiCodePage(std::string_view(p, static_cast<std::size_t>(end - p))));
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        SetError(XmlError::DocumentEmpty, PlaceIn(begin, p < end ? p : end, encoding));
        return;
    }
    XmlParse parse(*this, begin);
    parse.SetEncoding(encoding);
    while (*p != 0) {
        const XmlNode* added = parse.Child(*this, p, end, encoding, 0);
        if (!added) break;
        if (!named && added->Type() == XmlNodeType::Declaration) {
            const int declared = CodePageNamed(static_cast<const XmlDeclaration*>(added)->encoding_.View());
            if (declared >= 0) {
                encoding = declared;
                named = true;
                parse.SetEncoding(encoding);
            }
        }
        p = SkipSpace(p, end);
        if (p >= end) break;
    }
}

bool XmlDocument::LoadFromText(const char* begin, const char* end, int encoding) noexcept {
    RemoveAllChildren();
    try {
        ParseCopy(begin, end, encoding);
    } catch (const std::exception&) {  // storage or a string that could not grow
        SetError(XmlError::OutOfMemory);
    }
    return error_ == XmlError::NoError;
}

// ---- elements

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
    const char* const name = p;
    char* const nameEnd = const_cast<char*>(NameEnd(p, end));
    if (!nameEnd || nameEnd >= end || *nameEnd == 0) {
        StoreShared(e.value_, p, nameEnd ? static_cast<std::size_t>(nameEnd - p) : 0);
        Record(XmlError::ElementName, nameEnd ? nameEnd : p);
        return end;
    }
    // A blank after the name, with more than a zero byte after it, is read here, once: the name
    // ends in place over it (a zero byte is a column as the blank was, in an error's place).
    const std::size_t nameSize = static_cast<std::size_t>(nameEnd - name);
    if ((*nameEnd == ' ' || *nameEnd == '\t') && nameEnd[1] != 0) {
        p = nameEnd + 1;
        *nameEnd = 0;
        e.value_.Refer(name, nameSize);
    } else {
        p = nameEnd;
        StoreShared(e.value_, name, nameSize);
    }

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
        XmlAttribute* attribute = Make<XmlAttribute>();
        if (!attribute) {
            Record(XmlError::OutOfMemory, p);
            return end;
        }
        const char* const start = p;
        p = Attribute(*attribute, p, end, encoding);
        if (p >= end || *p == 0) {
            Record(XmlError::ElementSyntax, start);  // over the attribute's own code
            return end;
        }
        e.attributes_.Append(attribute);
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
            const char* q = Text(e, p, end, encoding);
            // A byte that ends a text where it starts (0x1C folds to "<") would be read again and
            // again: the content cannot be read past it.
            if (q == p) {
                Record(XmlError::ElementContent, p);
                return end;
            }
            p = q;
        } else {
            if (MatchesAt(p, end, "</", Compare::Folded)) return p;
            const unsigned recordedBefore = ErrorsRecorded();
            if (!Child(e, p, end, encoding, depth + 1)) return end;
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

const char* XmlParse::Attribute(XmlAttribute& a, const char* p, const char* end, int encoding) {
    const auto fail = [&](const char* at) {
        Record(XmlError::AttributeSyntax, at);
        return end;
    };
    // `p` is at a byte of the text that is neither white space nor zero: the callers have passed
    // the white space before the attribute.
    const char* const name = p;
    char* const nameEnd = const_cast<char*>(NameEnd(p, end));
    if (!nameEnd || nameEnd >= end || *nameEnd == 0) return fail(nameEnd ? nameEnd : p);
    p = SkipSpace(nameEnd, end);
    if (p >= end || *p != '=') return fail(p);
    KeepName(a.name_, name, nameEnd);
    p = SkipSpace(p + 1, end);
    if (p >= end) return fail(p);
    if (encoding != static_cast<int>(CP_UTF8)) return ConvertedValue(a, p, end, encoding);
    // UTF-8 is kept as it is: the value stays in the text, decoded in place where an entity needs it.
    if (*p == '\'' || *p == '"') {
        // Only the quote itself ends the value. Folded, the control byte 0x02 (0x07 in single
        // quotes) would end it too: the printer writes such bytes as they are, so a saved value
        // holding one would cut its element short and the whole file would no longer load.
        const char quote = *p++;
        const QuotedValue value = ScanQuoted(p, end, quote);
        const char* const q = value.end;
        const std::size_t size = static_cast<std::size_t>(q - p);
        char* text = const_cast<char*>(p);  // the document's own copy of the text
        std::size_t kept = size;
        if (value.lineBreakAfterEntity) {
            // Decoded in place, the line breaks after an entity would move and an error found later
            // in the text be placed wrongly: such a value (seldom seen) is decoded into a copy.
            text = Copy(p, size);
            kept = DecodeInto(text, text, text + size, text + size + (q < end ? 1 : 0));
        } else if (value.firstEntity) {
            // What comes before the first entity stays where it is.
            const std::size_t plain = static_cast<std::size_t>(value.firstEntity - p);
            kept = plain + DecodeInto(text + plain, value.firstEntity, q, end);
            // The bytes that the entities gave up become blanks, so that an error found later in the
            // text is placed as in the text read: each of them was a column of its own.
            if (kept + 1 < size) Blanks(text + kept + 1, size - kept - 1);
        }
        // Over the closing quote, a zero byte, the zero after the text or the first of the blanks;
        // nothing reads there again.
        text[kept] = 0;
        a.value_ = text;
        // Past the quote, or the end when the text ends with it or before it.
        return end - q > 1 ? q + 1 : end;
    }
    const char* q = p;
    while (q < end && *q != 0 && !IsSpace(*q) && *q != '/' && *q != '>') ++q;
    a.value_ = Copy(p, static_cast<std::size_t>(q - p));
    return q;
}

// Text in another encoding goes through a working string and is converted.
const char* XmlParse::ConvertedValue(XmlAttribute& a, const char* p, const char* end, int encoding) {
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
    a.value_ = Copy(converted.data(), converted.size());
    return p;
}

// ---- leaf nodes

// A text that is all white space is passed over.
const char* XmlParse::Text(XmlElement& parent, const char* p, const char* end, int encoding) {
    std::string raw;
    if (encoding != static_cast<int>(CP_UTF8)) raw = DelimitedBuffer();
    const char* stop = ScanDelimited(p, end, raw, true, "<", 1);
    if (encoding != static_cast<int>(CP_UTF8)) {
        std::string converted;
        ToTreeText(converted, raw.c_str(), encoding);
        raw.swap(converted);
    }
    if (!IsAllWhiteSpace(raw)) {
        XmlText* text = Make<XmlText>();
        if (!text) throw std::bad_alloc();
        Store(text->value_, raw);
        parent.Link(text);
    }
    return stop;
}

const char* XmlParse::Comment(XmlNode& c, const char* p, const char* end, int encoding) {
    p = SkipSpace(p, end);
    if (p >= end || !MatchesAt(p, end, "<!--", Compare::Folded) || end - p == 4) {
        Record(XmlError::CommentSyntax, p);
        return end;
    }
    std::string raw = DelimitedBuffer();
    p = ReadDelimitedText(p + 4, end, raw, false, "-->");
    std::string converted;
    ToTreeText(converted, raw.c_str(), encoding);
    Store(c.value_, converted);
    return p;
}

const char* XmlParse::Unknown(XmlNode& u, const char* p, const char* end) {
    p = SkipSpace(p, end);
    if (p >= end || *p != '<') {
        Record(XmlError::UnknownSyntax, p);
        return end;
    }
    const char* q = p + 1;
    while (q < end && *q != '>' && *q != 0) ++q;
    Store(u.value_, p + 1, static_cast<std::size_t>(q - p - 1));
    if (q >= end) {
        Record(XmlError::UnknownSyntax, p);
        return end;
    }
    return *q == '>' ? q + 1 : q;
}

const char* XmlParse::Declaration(XmlDeclaration& d, const char* p, const char* end, int encoding) {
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
        XmlString* target = MatchesAt(p, end, "version", Compare::Exact)      ? &d.version_
                            : MatchesAt(p, end, "encoding", Compare::Exact)   ? &d.encoding_
                            : MatchesAt(p, end, "standalone", Compare::Exact) ? &d.standalone_
                                                                               : nullptr;
        if (target) {
            // Read as an attribute of the document, so that a broken value is recorded like one.
            XmlAttribute pseudo;
            p = Attribute(pseudo, p, end, encoding);
            target->Refer(pseudo.value_, TextLength(pseudo.value_));
        } else {
            while (p < end && *p != 0 && !IsSpace(*p) && *p != '>') ++p;  // passes over "?" of "?>"
        }
    }
    return end;
}

}  // namespace zup::xml
