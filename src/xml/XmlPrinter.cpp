// Printing: tabs for indentation, CR LF line ends, the five entities in text, comments and
// attribute values, every other byte of the tree's UTF-8 unchanged.
#include "xml/XmlDocument.h"

#include <cstdlib>
#include <cstring>

namespace zup::xml {

// ---- the buffer

XmlBufferOutput::XmlBufferOutput() noexcept {
    data_ = static_cast<char*>(std::malloc(InitialCapacity));
    if (data_) {
        capacity_ = InitialCapacity;
        data_[0] = 0;
    }
}

XmlBufferOutput::~XmlBufferOutput() { std::free(data_); }

// Room for `count` more bytes and the zero kept after them. The capacity becomes the next multiple of
// 4096 above what is needed, and at least half as much again as before: growing by a fixed step
// would copy the text once per step and make a large save quadratic.
bool XmlBufferOutput::Reserve(std::size_t count) noexcept {
    const std::size_t needed = size_ + count + 1;
    if (data_ && needed <= capacity_) return true;
    std::size_t capacity = (needed / Granularity + 1) * Granularity;
    const std::size_t grown = (capacity_ + capacity_ / 2 + Granularity - 1) / Granularity * Granularity;
    if (grown > capacity) capacity = grown;
    char* data = static_cast<char*>(std::realloc(data_, capacity));
    if (!data) {
        failed_ = true;
        return false;
    }
    data_ = data;
    capacity_ = capacity;
    return true;
}

bool XmlBufferOutput::PutChar(char c) { return Write(&c, 1); }

bool XmlBufferOutput::Write(const char* bytes, std::size_t count) {
    if (count == 0) return true;
    if (!Reserve(count)) return false;
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    data_[size_] = 0;
    return true;
}

// ---- text

namespace {

void Put(XmlOutput& out, const char* text) { out.Write(text, std::strlen(text)); }
void Put(XmlOutput& out, const XmlString& text) { out.Write(text.CStr(), text.Size()); }
void Tabs(XmlOutput& out, int depth) {
    for (int i = 0; i < depth; ++i) out.PutChar('\t');
}
void NewLine(XmlOutput& out) { out.Write("\r\n", 2); }

const char* EntityFor(unsigned character) noexcept {
    switch (character) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
    }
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
void WriteEscaped(std::string_view text, XmlOutput& out) {
    const char* s = text.data();
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        // A run of ASCII bytes that need no entity is written at once, as one character each would be.
        std::size_t plain = i;
        while (plain < length && static_cast<unsigned char>(s[plain]) < 0x80 && !EntityFor(static_cast<unsigned char>(s[plain])))
            ++plain;
        if (plain > i) {
            out.Write(s + i, plain - i);
            i = plain;
            continue;
        }
        unsigned character;
        const std::size_t n = NextUtf8Char(s + i, character);
        if (i + n > length) break;
        const char* entity = EntityFor(character);
        if (length - i >= 3 && std::memcmp(s + i, "&#x", 3) == 0) out.PutChar('&');
        else if (entity) Put(out, entity);
        else out.Write(s + i, n);
        i += n;
    }
}

// ---- nodes

void XmlDocument::PrintTo(XmlOutput& out, int depth, bool attributePerLine) const {
    for (const XmlNode* n = FirstChild(); n; n = n->NextSibling()) {
        n->PrintTo(out, depth, attributePerLine);
        NewLine(out);
    }
}

void XmlElement::PrintTo(XmlOutput& out, int depth, bool attributePerLine) const {
    Tabs(out, depth);
    out.PutChar('<');
    Put(out, value_);
    int attributes = 0;
    for (const XmlAttribute* a = attributes_.First(); a; a = attributes_.Next(*a), ++attributes) {
        out.PutChar(' ');
        a->PrintTo(out, depth, attributePerLine);
    }
    const XmlNode* first = FirstChild();
    if (!first) {
        if (attributePerLine && attributes > 0) {
            NewLine(out);
            Tabs(out, depth);
        }
        Put(out, "/>");
        return;
    }
    out.PutChar('>');
    if (first == LastChild() && first->Type() == XmlNodeType::Text) {
        first->PrintTo(out, depth + 1, attributePerLine);
    } else {
        for (const XmlNode* n = first; n; n = n->NextSibling()) {
            if (n->Type() != XmlNodeType::Text) NewLine(out);
            n->PrintTo(out, depth + 1, attributePerLine);
        }
        NewLine(out);
        Tabs(out, depth);
    }
    Put(out, "</");
    Put(out, value_);
    out.PutChar('>');
}

void XmlAttribute::PrintTo(XmlOutput& out, int depth, bool attributePerLine) const {
    if (attributePerLine) {
        NewLine(out);
        Tabs(out, depth + 1);
    }
    WriteMarkup(out);
}

void XmlAttribute::WriteMarkup(XmlOutput& out) const {
    WriteEscaped(name_.View(), out);
    Put(out, "=\"");
    WriteEscaped(value_.View(), out);
    out.PutChar('"');
}

void XmlComment::PrintTo(XmlOutput& out, int depth, bool) const {
    Tabs(out, depth);
    WriteMarkup(out);
}

void XmlComment::WriteMarkup(XmlOutput& out) const {
    Put(out, "<!--");
    WriteEscaped(value_.View(), out);
    Put(out, "-->");
}

void XmlUnknown::PrintTo(XmlOutput& out, int depth, bool) const {
    Tabs(out, depth);
    WriteMarkup(out);
}

void XmlUnknown::WriteMarkup(XmlOutput& out) const {
    out.PutChar('<');
    Put(out, value_);
    out.PutChar('>');
}

void XmlText::PrintTo(XmlOutput& out, int, bool) const { WriteMarkup(out); }

void XmlText::WriteMarkup(XmlOutput& out) const { WriteEscaped(value_.View(), out); }

void XmlDeclaration::PrintTo(XmlOutput& out, int, bool) const { WriteMarkup(out); }

void XmlDeclaration::WriteMarkup(XmlOutput& out) const {
    Put(out, "<?xml ");
    const struct {
        const char* name;
        const std::string& value;
    } parts[] = {{"version", version_}, {"encoding", encoding_}, {"standalone", standalone_}};
    for (const auto& part : parts) {
        if (part.value.empty()) continue;
        Put(out, part.name);
        Put(out, "=\"");
        WriteEscaped(part.value, out);
        Put(out, "\" ");
    }
    Put(out, "?>");
}

}  // namespace zup::xml
