// Printing: tabs for indentation, CR LF line ends, the five entities in text, comments and
// attribute values, every other byte of the tree's UTF-8 unchanged.
#include "xml/XmlDocument.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

namespace zup::xml {

// ---- the buffer

XmlBufferOutput::XmlBufferOutput() noexcept {
    data_ = static_cast<char*>(::operator new(InitialCapacity, std::nothrow));
    if (data_) capacity_ = InitialCapacity;
}

XmlBufferOutput::XmlBufferOutput(std::size_t expected) noexcept {
    if (expected > InitialCapacity && expected < static_cast<std::size_t>(-1) / 2) {
        const std::size_t capacity = (expected / Granularity + 1) * Granularity;
        data_ = static_cast<char*>(::operator new(capacity, std::nothrow));
        if (data_) {
            capacity_ = capacity;
            return;
        }
    }
    data_ = static_cast<char*>(::operator new(InitialCapacity, std::nothrow));
    if (data_) capacity_ = InitialCapacity;
}

XmlBufferOutput::~XmlBufferOutput() { ::operator delete(data_); }

// The capacity becomes the next multiple of 4096 above what is needed, and at least twice what it
// was: growing by a fixed step would copy the text once per step and make a large save quadratic,
// and each doubling copies no more than all the growths before it together (fresh memory is
// costly under Wine; what is reserved and not written costs nothing).
bool XmlBufferOutput::Reserve(std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(-1) / 2 - size_) {
        failed_ = true;
        return false;
    }
    const std::size_t needed = size_ + count + 1;
    if (data_ && needed <= capacity_) return true;
    std::size_t capacity = (needed / Granularity + 1) * Granularity;
    const std::size_t grown = capacity_ <= static_cast<std::size_t>(-1) / 4 ? capacity_ * 2 : 0;
    if (grown > capacity) capacity = grown;
    char* data = static_cast<char*>(::operator new(capacity, std::nothrow));
    if (!data) {
        failed_ = true;
        return false;
    }
    if (size_) std::memcpy(data, data_, size_);
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
    return true;
}

// ---- text

namespace {

template <std::size_t N>
void Put(XmlBufferOutput& out, const char (&literal)[N]) {
    out.Write(literal, N - 1);
}
void Put(XmlBufferOutput& out, const XmlString& text) { out.Write(text.CStr(), text.Size()); }

// A blank, a line end and tabs, from which each indentation is cut in one piece.
constexpr char kIndentation[] = " \r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
constexpr int kTabsAtOnce = static_cast<int>(sizeof kIndentation) - 4;

void Tabs(XmlBufferOutput& out, int depth) {
    for (; depth > kTabsAtOnce; depth -= kTabsAtOnce) out.Write(kIndentation + 3, kTabsAtOnce);
    if (depth > 0) out.Write(kIndentation + 3, static_cast<std::size_t>(depth));
}
void NewLine(XmlBufferOutput& out) { Put(out, "\r\n"); }
// A line end and `depth` tabs; with `blank`, a blank before them.
void NewLineAndTabs(XmlBufferOutput& out, int depth, bool blank = false) {
    if (depth > kTabsAtOnce) {
        out.Write(kIndentation + (blank ? 0 : 1), blank ? 3 : 2);
        Tabs(out, depth);
        return;
    }
    out.Write(kIndentation + (blank ? 0 : 1), static_cast<std::size_t>(depth) + (blank ? 3 : 2));
}

struct Entity {
    const char* text;
    std::size_t length;
};

// The entity of each ASCII byte that needs one; bytes from 0x80 on are marked too, since they start
// the characters that are looked at one by one.
struct EscapeTable {
    Entity of[256] = {};
    constexpr EscapeTable() {
        of[static_cast<unsigned char>('&')] = {"&amp;", 5};
        of[static_cast<unsigned char>('<')] = {"&lt;", 4};
        of[static_cast<unsigned char>('>')] = {"&gt;", 4};
        of[static_cast<unsigned char>('"')] = {"&quot;", 6};
        of[static_cast<unsigned char>('\'')] = {"&apos;", 6};
        for (int c = 0x80; c < 0x100; ++c) of[c] = {nullptr, 1};
    }
    bool Plain(char c) const noexcept { return of[static_cast<unsigned char>(c)].length == 0; }
};
constexpr EscapeTable kEscapes;

// The first byte from `p` on that is not plain ASCII, or `end`: sixteen bytes at a time where the
// text allows.
const char* PlainRunEnd(const char* p, const char* end) noexcept {
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const __m128i quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\'');
    while (end - p >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, lt)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, gt), _mm_cmpeq_epi8(b, quot)), _mm_cmpeq_epi8(b, apos)));
        // The sign bit marks the bytes from 0x80 on.
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(special, b)));
        if (stops) return p + __builtin_ctz(stops);
        p += 16;
    }
    while (p < end && kEscapes.Plain(*p)) ++p;
    return p;
}

}  // namespace

std::size_t NextUtf8Char(const char* position, unsigned& character) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(position);
    for (std::size_t skipped = 0;; ++skipped) {
        const unsigned lead = s[skipped];
        if (lead < 0x80) {
            character = lead;
            return skipped + 1;
        }
        unsigned k;
        unsigned smallest;
        if ((lead & 0xE0) == 0xC0) k = 1, smallest = 0x80;
        else if ((lead & 0xF0) == 0xE0) k = 2, smallest = 0x800;
        else if ((lead & 0xF8) == 0xF0) k = 3, smallest = 0x10000;
        else if ((lead & 0xFC) == 0xF8) k = 4, smallest = 0x200000;
        else if ((lead & 0xFE) == 0xFC) k = 5, smallest = 0x4000000;
        else continue;  // a stray continuation byte, 0xFE or 0xFF
        unsigned value = lead & (0x3Fu >> k);
        unsigned j = 1;
        // The terminating zero is no continuation byte, so this never reads past the string.
        for (; j <= k && (s[skipped + j] & 0xC0) == 0x80; ++j) value = (value << 6) | (s[skipped + j] & 0x3F);
        if (j <= k || value < smallest) continue;  // incomplete or overlong
        character = value;
        return skipped + k + 1;
    }
}

// Malformed bytes travel with the character after them: written with it, dropped before an entity,
// and dropped at the end of the string.
void WriteEscaped(std::string_view text, XmlBufferOutput& out) {
    const char* s = text.data();
    const char* const end = s + text.size();
    while (s < end) {
        const char* plain = PlainRunEnd(s, end);
        if (plain > s) {
            out.Write(s, static_cast<std::size_t>(plain - s));
            s = plain;
            if (s == end) break;
        }
        const Entity& entity = kEscapes.of[static_cast<unsigned char>(*s)];
        if (entity.text) {  // an ASCII byte with an entity; "&#x" references stay as written
            if (end - s >= 3 && s[0] == '&' && s[1] == '#' && s[2] == 'x') out.PutChar('&');
            else out.Write(entity.text, entity.length);
            ++s;
            continue;
        }
        unsigned character;
        const std::size_t n = NextUtf8Char(s, character);
        if (n > static_cast<std::size_t>(end - s)) break;
        const Entity& after = character < 0x80 ? kEscapes.of[character] : kEscapes.of[0];
        if (after.text) out.Write(after.text, after.length);
        else out.Write(s, n);
        s += n;
    }
}

// ---- nodes

void XmlNode::PrintTo(XmlBufferOutput& out, int depth, bool attributePerLine) const {
    switch (type_) {
    case XmlNodeType::Document:
        for (const XmlNode* n = firstChild_; n; n = n->next_) {
            n->PrintTo(out, depth, attributePerLine);
            NewLine(out);
        }
        return;
    case XmlNodeType::Element: {
        const auto& attributes = static_cast<const XmlElement*>(this)->Attributes();
        Tabs(out, depth);
        out.PutChar('<');
        Put(out, value_);
        for (const XmlAttribute* a = attributes.First(); a; a = attributes.Next(*a)) {
            if (attributePerLine) NewLineAndTabs(out, depth + 1, true);
            else out.PutChar(' ');
            WriteEscaped(a->NameView(), out);
            Put(out, "=\"");
            WriteEscaped(a->ValueView(), out);
            out.PutChar('"');
        }
        if (!firstChild_) {
            if (attributePerLine && attributes.First()) NewLineAndTabs(out, depth);
            Put(out, "/>");
            return;
        }
        out.PutChar('>');
        if (firstChild_ == lastChild_ && firstChild_->type_ == XmlNodeType::Text) {
            firstChild_->PrintTo(out, depth + 1, attributePerLine);
        } else {
            for (const XmlNode* n = firstChild_; n; n = n->next_) {
                if (n->type_ != XmlNodeType::Text) NewLine(out);
                n->PrintTo(out, depth + 1, attributePerLine);
            }
            NewLineAndTabs(out, depth);
        }
        Put(out, "</");
        Put(out, value_);
        out.PutChar('>');
        return;
    }
    case XmlNodeType::Comment:
        Tabs(out, depth);
        Put(out, "<!--");
        WriteEscaped(value_.View(), out);
        Put(out, "-->");
        return;
    case XmlNodeType::Unknown:
        Tabs(out, depth);
        out.PutChar('<');
        Put(out, value_);
        out.PutChar('>');
        return;
    case XmlNodeType::Text: WriteEscaped(value_.View(), out); return;
    case XmlNodeType::Declaration: {
        const auto& d = static_cast<const XmlDeclaration&>(*this);
        Put(out, "<?xml ");
        const struct {
            const char* name;
            std::size_t length;
            const XmlString& value;
        } parts[] = {{"version", 7, d.version_}, {"encoding", 8, d.encoding_}, {"standalone", 10, d.standalone_}};
        for (const auto& part : parts) {
            if (part.value.Size() == 0) continue;
            out.Write(part.name, part.length);
            Put(out, "=\"");
            WriteEscaped(part.value.View(), out);
            Put(out, "\" ");
        }
        Put(out, "?>");
        return;
    }
    }
}

}  // namespace zup::xml
