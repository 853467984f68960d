// A small XML document tree: the document holds its nodes, attributes and texts in storage of its
// own, and all text in the tree is UTF-8. Parsing is forgiving (unknown markup is kept, numeric
// references stay as written, attribute values may be unquoted, end tags match regardless of letter
// case); a parse or build failure records an XmlError in the document instead of throwing.
#pragma once

#include "common/TextConversion.h"

#include <emmintrin.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zup::xml {

// The document encoding while nothing has said what it is.
inline constexpr int EncodingUnknown = -1;

// Stores raw document text in the tree's UTF-8: unchanged for 65001, converted from the ANSI code
// page while the encoding is unknown (or 0), from `encoding` otherwise. Always succeeds; throws
// std::bad_alloc when memory runs out.
bool ToTreeText(std::string& target, const char* raw, int encoding);

enum class XmlError : int {
    NoError = 0,
    CannotOpenFile = 2,     // a file cannot be opened or read whole for loading (an empty one cannot)
    OutOfMemory = 3,        // a node or attribute cannot be created
    ElementSyntax = 4,      // an element does not begin with "<", or one of its attributes fails
    ElementName = 5,        // no valid name follows the "<" of an element
    ElementContent = 6,     // an element's content runs to the end of the input or cannot be read on
    AttributeSyntax = 7,    // an attribute fails to parse, or a start tag runs to the end
    EmptyTagSyntax = 8,     // a "/" in a start tag is not followed by ">"
    EndTagMismatch = 9,     // an element's content is not followed by its own end tag
    UnknownSyntax = 10,     // unknown markup has no closing ">"
    CommentSyntax = 11,     // a comment does not begin with "<!--" or stops right after it
    DeclarationSyntax = 12, // a declaration does not begin with "<?xml"
    DocumentEmpty = 13,     // the text is empty or white space, or its first other byte is not "<"
    ElementDepth = 14,      // elements nest deeper than MaxElementDepth
};

// "NoError", "CannotOpenFile", ...; "Unknown" for a value that is not a code.
const char* XmlErrorName(XmlError code) noexcept;

// Where in a text a parse error was found: the line and the column of its character, both from 1
// (a line ends with a line feed, a carriage return or the two together; a column counts characters,
// a tab as one). 0 and 0 for an error that has no place in the text (a file that cannot be read).
struct XmlTextPlace {
    int line = 0;
    int column = 0;
};

// Elements nest at most this deep. The parser recurses once per level on the caller's stack (at
// attach, the host's thread under the loader lock), so a hostile or broken file must not be able to
// exhaust it; no real file comes near this.
inline constexpr int MaxElementDepth = 256;

enum class XmlNodeType : int { Document = 0, Element = 1, Comment = 2, Unknown = 3, Text = 4, Declaration = 5 };

// The few bytes of a name or a value, copied without a call into the run-time library (a call
// costs more than the copy): two overlapping moves of 16, 8, 4 or 1 bytes each, both read before
// either is written, so `to` may trail `from` in the same text. Longer runs are moved by the library.
inline void MoveShort(char* to, const char* from, std::size_t count) noexcept {
    if (count >= 16) {
        if (count > 32) {
            std::memmove(to, from, count);
            return;
        }
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), tail);
    } else if (count >= 8) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + count - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), head);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + count - 8), tail);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 0) {
        const char first = from[0], middle = from[count / 2], last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

// The length of a zero-terminated text, sixteen bytes at a time. The reads are aligned, so they
// never reach into a page that the text does not touch.
inline std::size_t TextLength(const char* text) noexcept {
    const auto misalignment = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text) % 16);
    const char* block = text - misalignment;
    const __m128i zeros = _mm_setzero_si128();
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
                         _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zeros))) >>
                     misalignment;
    if (found) return static_cast<std::size_t>(__builtin_ctz(found));
    for (;;) {
        block += 16;
        found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zeros)));
        if (found) return static_cast<std::size_t>(block + __builtin_ctz(found) - text);
    }
}

// Printed text collected in memory. It starts with 8192 bytes and grows to a multiple of 4096
// bytes, at least doubling each time, so printing stays linear in the size of the text; Data() is
// followed by a zero byte. Once an append has failed, Failed() stays true.
class XmlBufferOutput {
public:
    static constexpr std::size_t InitialCapacity = 8192;
    static constexpr std::size_t Granularity = 4096;

    XmlBufferOutput() noexcept;
    // Starts with room for about `expected` bytes where memory allows (what is reserved and never
    // written costs no memory), with the initial capacity otherwise.
    explicit XmlBufferOutput(std::size_t expected) noexcept;
    XmlBufferOutput(const XmlBufferOutput&) = delete;
    XmlBufferOutput& operator=(const XmlBufferOutput&) = delete;
    ~XmlBufferOutput();

    // A count of 0 writes nothing.
    bool Write(const char* bytes, std::size_t count) noexcept {
        if (count >= capacity_ - size_ && !Reserve(count)) return false;  // `>=`: the zero after the data
        MoveShort(data_ + size_, bytes, count);
        size_ += count;
        return true;
    }
    bool PutChar(char c) noexcept {
        if (capacity_ - size_ < 2 && !Reserve(1)) return false;
        data_[size_++] = c;
        return true;
    }
    const char* Data() const noexcept {
        if (!data_) return "";
        data_[size_] = 0;
        return data_;
    }
    std::size_t Size() const noexcept { return size_; }
    std::size_t Capacity() const noexcept { return capacity_; }
    bool Failed() const noexcept { return failed_; }

private:
    // Room for `count` more bytes and the zero after them.
    bool Reserve(std::size_t count) noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

class XmlDocument;
class XmlElement;

// The storage of one document: its nodes, attributes and the bytes of their texts come from a few
// blocks, handed out in order and given back all at once when the document is emptied or
// destroyed. Nothing in them has a destructor to run, so freeing a tree is freeing its blocks.
class XmlArena {
public:
    XmlArena() noexcept = default;
    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;
    ~XmlArena() { Release(); }

    static constexpr std::size_t kAlignment = sizeof(void*);
    // The size of an ordinary block, and the smallest first one.
    static constexpr std::size_t kBlock = 32 * 1024;
    static constexpr std::size_t kSmallestFirstBlock = 4 * 1024;

    // `size` bytes aligned for any node, or null when memory runs out.
    void* Allocate(std::size_t size) noexcept {
        const std::size_t skip = (kAlignment - reinterpret_cast<std::uintptr_t>(next_) % kAlignment) % kAlignment;
        if (static_cast<std::size_t>(end_ - next_) < size + skip) return AllocateSlow(size);
        char* p = next_ + skip;
        next_ = p + size;
        return p;
    }
    // A zero-terminated copy of `size` bytes, or null when memory runs out.
    char* CopyText(const char* bytes, std::size_t size) noexcept;
    // `size` bytes for a text read or copied whole, or null when memory runs out. A small text
    // starts a new block that goes on with the tree's first storage (as large as ExpectTree said),
    // one allocation for both; a larger one takes a block of its own (which the heap serves faster).
    char* AllocateText(std::size_t size) noexcept;
    // Gives every block back: whatever came from them must be gone by then.
    void Release() noexcept;
    // The bytes of every block, in use or not.
    std::size_t Size() const noexcept { return size_; }
    // The next ordinary block is made about this large (within the ordinary size), for a tree
    // expected to be that small: a small file then takes a small block.
    void ExpectTree(std::size_t bytes) noexcept {
        nextBlock_ = bytes < kSmallestFirstBlock ? kSmallestFirstBlock : bytes > kBlock ? kBlock : bytes;
    }

private:
    struct Block {
        Block* previous;
    };
    void* AllocateSlow(std::size_t size) noexcept;
    char* AddBlock(std::size_t usable, bool current) noexcept;

    Block* last_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextBlock_ = kSmallestFirstBlock;
    std::size_t size_ = 0;
};

// The text of a node or attribute: zero-terminated bytes in its document's storage (or a literal).
class XmlString {
public:
    std::string_view View() const noexcept { return {text_, size_}; }
    const char* CStr() const noexcept { return text_; }
    std::size_t Size() const noexcept { return size_; }
    // `text` is zero-terminated and lives as long as the document.
    void Refer(const char* text, std::size_t size) noexcept {
        text_ = text;
        size_ = size;
    }

private:
    const char* text_ = "";
    std::size_t size_ = 0;
};

// Nodes and attributes are plain records in their document's storage: the document makes them
// (parsing, or AppendElement and the like) and they go with it. None can be made on its own.
class XmlNode {
public:
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    XmlNodeType Type() const noexcept { return type_; }

    // A copy of the value; throws std::bad_alloc when memory runs out.
    std::string Value() const { return std::string(value_.View()); }
    // The same bytes without a copy; data()[size()] is a zero byte.
    std::string_view ValueView() const noexcept { return value_.View(); }
    // False (and OutOfMemory recorded in the document) when memory runs out; the value is then
    // unchanged.
    bool SetValue(std::string_view value) noexcept;

    XmlNode* Parent() const noexcept { return parent_; }
    XmlNode* FirstChild() const noexcept { return firstChild_; }
    XmlNode* LastChild() const noexcept { return lastChild_; }
    XmlNode* PreviousSibling() const noexcept { return previous_; }
    XmlNode* NextSibling() const noexcept { return next_; }

    // Names and values compare byte for byte.
    XmlNode* FindChild(const char* name) const noexcept;        // first child of any kind with that value
    XmlNode* FindNextSibling(const char* name) const noexcept;  // first following sibling with that value
    XmlElement* FirstElement() const noexcept;
    XmlElement* FirstElementNamed(const char* name) const noexcept;
    XmlElement* NextElement() const noexcept;  // the next sibling element, whatever its name
    XmlDocument* OwnerDocument() noexcept;     // this node or its document

    XmlElement* AsElement() noexcept;  // null for a node of another kind
    const XmlElement* AsElement() const noexcept;

    // A new element as the last child; null (and OutOfMemory recorded) when memory runs out.
    XmlElement* AppendElement(std::string_view name) noexcept;
    // A deep copy of `node` (of this document or another) as the last child: same-named attributes
    // of an element end as one, holding the last value. Null, and nothing linked (and no error
    // recorded), when memory runs out.
    XmlNode* AppendChildCopy(const XmlNode& node) noexcept;
    // Unlinks the children; their storage comes back with the document's (at once for the document
    // itself).
    void RemoveAllChildren() noexcept;

    void PrintTo(XmlBufferOutput& out, int depth, bool attributePerLine) const;

protected:
    friend class XmlDocument;
    friend struct XmlParse;

    explicit XmlNode(XmlNodeType type) noexcept : type_(type) {}
    ~XmlNode() = default;
    // Links `child` as the last child.
    void Link(XmlNode* child) noexcept {
        child->parent_ = this;
        child->previous_ = lastChild_;
        child->next_ = nullptr;
        if (lastChild_) lastChild_->next_ = child;
        else firstChild_ = child;
        lastChild_ = child;
    }
    // Records in the document.
    void RecordError(XmlError code) noexcept;

    XmlString value_;

private:
    XmlNodeType type_;
    XmlNode* parent_ = nullptr;
    XmlNode* firstChild_ = nullptr;
    XmlNode* lastChild_ = nullptr;
    XmlNode* previous_ = nullptr;
    XmlNode* next_ = nullptr;
};

class XmlAttribute {
public:
    XmlAttribute(const XmlAttribute&) = delete;
    XmlAttribute& operator=(const XmlAttribute&) = delete;

    // Copies; throw std::bad_alloc when memory runs out.
    std::string Name() const { return std::string(NameView()); }
    std::string Value() const { return std::string(ValueView()); }
    // The same bytes without a copy; data()[size()] is a zero byte (an attribute's texts hold
    // none).
    std::string_view NameView() const noexcept { return {name_, TextLength(name_)}; }
    std::string_view ValueView() const noexcept { return {value_, TextLength(value_)}; }

private:
    friend class XmlAttributeList;
    friend class XmlNode;
    friend class XmlElement;
    friend struct XmlParse;

    XmlAttribute() noexcept = default;

    // Zero-terminated, and so kept without their lengths: an attribute takes three words.
    const char* name_ = "";
    const char* value_ = "";
    XmlAttribute* next_ = nullptr;
};

// An element's attributes in the order they were added, a ring from the last to the first. Names
// may repeat; lookups find the first.
class XmlAttributeList {
public:
    const XmlAttribute* First() const noexcept { return last_ ? last_->next_ : nullptr; }
    const XmlAttribute* Next(const XmlAttribute& a) const noexcept { return &a == last_ ? nullptr : a.next_; }
    XmlAttribute* Find(const char* name) const noexcept;

private:
    friend class XmlElement;
    friend struct XmlParse;

    void Append(XmlAttribute* attribute) noexcept {
        if (last_) {
            attribute->next_ = last_->next_;
            last_->next_ = attribute;
        } else {
            attribute->next_ = attribute;
        }
        last_ = attribute;
    }

    XmlAttribute* last_ = nullptr;
};

class XmlElement final : public XmlNode {
public:
    const XmlAttributeList& Attributes() const noexcept { return attributes_; }
    // The value of the first attribute of that name, or an empty string.
    std::string GetAttribute(const char* name) const;
    // Sets the first attribute of that name, or appends one; false (and OutOfMemory recorded) when
    // memory runs out, and then the element is unchanged.
    bool SetAttribute(const char* name, const char* value) noexcept;

private:
    friend class XmlNode;
    friend class XmlDocument;
    friend struct XmlParse;

    XmlElement() noexcept : XmlNode(XmlNodeType::Element) {}
    bool Set(XmlArena& arena, const char* name, const char* value) noexcept;

    XmlAttributeList attributes_;
};

inline XmlElement* XmlNode::AsElement() noexcept {
    return type_ == XmlNodeType::Element ? static_cast<XmlElement*>(this) : nullptr;
}

inline const XmlElement* XmlNode::AsElement() const noexcept {
    return type_ == XmlNodeType::Element ? static_cast<const XmlElement*>(this) : nullptr;
}

// Comments, texts and markup of no other kind are nodes with a value and nothing else.
template <XmlNodeType Kind>
class XmlLeaf final : public XmlNode {
private:
    friend class XmlNode;
    friend struct XmlParse;

    XmlLeaf() noexcept : XmlNode(Kind) {}
};
using XmlComment = XmlLeaf<XmlNodeType::Comment>;
// Markup of no other kind (<!DOCTYPE ...>, <![CDATA[...]]>, <?target ...?>), kept as raw bytes.
using XmlUnknown = XmlLeaf<XmlNodeType::Unknown>;
using XmlText = XmlLeaf<XmlNodeType::Text>;

class XmlDeclaration final : public XmlNode {
public:
    // Copies; throw std::bad_alloc when memory runs out.
    std::string Version() const { return std::string(version_.View()); }
    std::string Encoding() const { return std::string(encoding_.View()); }
    std::string Standalone() const { return std::string(standalone_.View()); }

private:
    friend class XmlNode;
    friend class XmlDocument;
    friend struct XmlParse;

    XmlDeclaration() noexcept : XmlNode(XmlNodeType::Declaration) {}

    XmlString version_;
    XmlString encoding_;
    XmlString standalone_;
};

// The step of a save that puts the finished text into the new file: true when all `count` bytes
// were written. Replaceable so that tests can make it fail.
using FileWriteStep = bool (*)(HANDLE file, const char* bytes, DWORD count);
bool WriteWholeFile(HANDLE file, const char* bytes, DWORD count) noexcept;

class XmlDocument final : public XmlNode {
public:
    XmlDocument() noexcept : XmlNode(XmlNodeType::Document) {}
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument() = default;  // the storage goes, and every node with it

    XmlError Error() const noexcept { return error_; }
    // Where the parse found the error of Error(); no place for errors of other kinds.
    XmlTextPlace ErrorPlace() const noexcept { return errorPlace_; }
    // Overwrites the code (and place) recorded before; only a new document starts without one.
    void SetError(XmlError code, XmlTextPlace place = {}) noexcept {
        error_ = code;
        errorPlace_ = place;
        ++errorsRecorded_;
    }
    // How many codes were recorded so far: tells a parse routine whether one below it failed.
    unsigned ErrorsRecorded() const noexcept { return errorsRecorded_; }

    // A new declaration as the last child (its values as given, empty ones left out when printed);
    // null (and OutOfMemory recorded) when memory runs out.
    XmlDeclaration* AppendDeclaration(std::string_view version, std::string_view encoding,
                                      std::string_view standalone) noexcept;

    // Replaces the children with the file's content, read into the document's storage and parsed
    // there. True when no error code is set afterwards (one recorded earlier counts too). Paths are
    // UTF-16, so that a file in a folder named outside the ANSI code page is found; the document
    // keeps it as UTF-8 (its value). With CannotOpenFile the last error says why: the system's, or
    // ERROR_FILE_INVALID for an empty file, ERROR_FILE_TOO_LARGE for one of 4 GiB or more,
    // ERROR_HANDLE_EOF for one that shrank while it was read.
    bool LoadFromFile(const wchar_t* path, int encoding = EncodingUnknown) noexcept;
    // The same from text in memory, copied into the document's storage first (the caller's text is
    // left as it is).
    bool LoadFromText(const char* begin, const char* end, int encoding = EncodingUnknown) noexcept;
    // Prints the whole document and replaces the file with it: the text goes into a new file beside
    // it, which takes the file's place only once it is complete, so a failed save leaves the old file
    // as it was; a read-only file is refused (ERROR_ACCESS_DENIED). True when the file was replaced;
    // otherwise the last error says why.
    bool SaveToFile(const wchar_t* path, bool attributePerLine, FileWriteStep write = WriteWholeFile) noexcept;

private:
    friend class XmlNode;
    friend class XmlElement;
    friend struct XmlParse;

    // Parses text in the document's storage, followed by a zero byte, which the parse may change;
    // `ascii` says that it is known to hold only ASCII.
    void ParseText(char* begin, char* end, int encoding, bool ascii = false);
    // Copies the text into the storage (XmlArena::AllocateText) and parses it there.
    void ParseCopy(const char* begin, const char* end, int encoding);
    // Copies `size` bytes into the storage, with a zero byte after them; null when memory runs out.
    char* TakeText(const char* bytes, std::size_t size) noexcept;
    // Keeps `path` (UTF-8) as the document's value; throws std::bad_alloc when memory runs out.
    void SetPath(std::string_view path);

    XmlError error_ = XmlError::NoError;
    XmlTextPlace errorPlace_;
    unsigned errorsRecorded_ = 0;
    std::string path_;
    XmlArena arena_;
};

// Writes a tree string with the five entities; "&#x" references are left as written. The text is
// followed by a zero byte, as a std::string or a tree text is.
void WriteEscaped(std::string_view text, XmlBufferOutput& out);
// The byte length and value of the next character of zero-terminated UTF-8 text; malformed bytes
// before it are passed over and counted into the length.
std::size_t NextUtf8Char(const char* position, unsigned& character) noexcept;

}  // namespace zup::xml
