// A small XML document tree: nodes own their children, elements own their attributes, and all text
// in the tree is UTF-8. Parsing is forgiving (unknown markup is kept, numeric references stay as
// written, attribute values may be unquoted, end tags match regardless of letter case); a parse or
// build failure records an XmlError in the owner document instead of throwing.
#pragma once

#include "common/TextConversion.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>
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

// The printer's sink. A count of 0 writes nothing.
class XmlOutput {
public:
    virtual bool PutChar(char c) = 0;
    virtual bool Write(const char* bytes, std::size_t count) = 0;

protected:
    ~XmlOutput() = default;
};

// Output collected in memory, with a zero byte kept after the data. It starts with 8192 bytes and
// grows to a multiple of 4096 bytes, at least by half each time, so printing stays linear in the size
// of the text. Once an append has failed, Failed() stays true.
class XmlBufferOutput final : public XmlOutput {
public:
    static constexpr std::size_t InitialCapacity = 8192;
    static constexpr std::size_t Granularity = 4096;

    XmlBufferOutput() noexcept;
    XmlBufferOutput(const XmlBufferOutput&) = delete;
    XmlBufferOutput& operator=(const XmlBufferOutput&) = delete;
    ~XmlBufferOutput();

    bool PutChar(char c) override;
    bool Write(const char* bytes, std::size_t count) override;

    const char* Data() const noexcept { return data_ ? data_ : ""; }
    std::size_t Size() const noexcept { return size_; }
    std::size_t Capacity() const noexcept { return capacity_; }
    bool Failed() const noexcept { return failed_; }

private:
    bool Reserve(std::size_t count) noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

class XmlDocument;
class XmlElement;

// The storage of one document: the nodes and attributes that its parser makes and the bytes of their
// texts come from a few large blocks, handed out in order and given back all at once when the
// document is emptied or destroyed. A load then costs a few heap blocks instead of several per
// element, and freeing the tree frees no strings.
class XmlArena {
public:
    XmlArena() noexcept = default;
    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;
    ~XmlArena() { Release(); }

    static constexpr std::size_t kAlignment = sizeof(void*);

    // `size` bytes aligned for any node, or null when memory runs out.
    void* Allocate(std::size_t size) noexcept {
        char* p = Aligned();
        // A text may have filled the block up to an end that is not aligned: then `p` lies past it.
        if (!next_ || p > end_ || static_cast<std::size_t>(end_ - p) < size) {
            if (!Grow(size)) return nullptr;
            p = Aligned();
        }
        next_ = p + size;
        return p;
    }
    // Room for up to `capacity` bytes of text; Commit says how many were used (the rest is handed
    // out again). Null when memory runs out.
    char* BeginText(std::size_t capacity) noexcept {
        if (!next_ || static_cast<std::size_t>(end_ - next_) < capacity) {
            if (!Grow(capacity)) return nullptr;
        }
        return next_;
    }
    void CommitText(const char* text, std::size_t used) noexcept { next_ = const_cast<char*>(text) + used; }
    // Gives every block back: whatever came from them must be gone by then.
    void Release() noexcept;
    // About how much is needed next: the next block is made that large if memory allows, so that a
    // large tree fits in one (untouched room costs no memory until used).
    void Expect(std::size_t bytes) noexcept { expected_ = bytes; }

private:
    struct Block {
        Block* previous;
    };
    char* Aligned() const noexcept {
        const auto at = reinterpret_cast<std::uintptr_t>(next_);
        return reinterpret_cast<char*>((at + kAlignment - 1) & ~static_cast<std::uintptr_t>(kAlignment - 1));
    }
    bool Grow(std::size_t size) noexcept;
    bool AddBlock(std::size_t bytes) noexcept;

    Block* last_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t expected_ = 0;
};

// The text of a node or attribute: zero-terminated bytes, either in its document's storage, where
// the parser puts them, or in a string of its own, as callers set them. Callers of the tree see a
// std::string: a text in the document's storage is copied into one the first time one is asked
// for. So the parse and destruction of a tree copy no strings, and a text costs two words.
class XmlString {
public:
    XmlString() noexcept = default;
    explicit XmlString(std::string text) { Set(std::move(text)); }
    XmlString(const XmlString&) = delete;
    XmlString& operator=(const XmlString&) = delete;
    ~XmlString() { delete Own(); }

    std::string_view View() const noexcept {
        if (const std::string* own = Own()) return *own;
        return {static_cast<const char*>(text_), size_};
    }
    const char* CStr() const noexcept {
        const std::string* own = Own();
        return own ? own->c_str() : static_cast<const char*>(text_);
    }
    std::size_t Size() const noexcept { return View().size(); }
    // Throws std::bad_alloc when the copy cannot be made.
    const std::string& Str() const;

    // Throws std::bad_alloc when a non-empty text needs a string of its own and none can be made.
    void Set(std::string text);
    XmlString& operator=(std::string text) {
        Set(std::move(text));
        return *this;
    }
    // Refers to zero-terminated bytes that outlive this string (the document's storage).
    void Refer(const char* text, std::size_t size) noexcept {
        delete Own();
        text_ = text;
        size_ = size;
    }

private:
    // No text is that long: this count says that `text_` is the own string.
    static constexpr std::size_t kOwnString = static_cast<std::size_t>(-1);
    std::string* Own() const noexcept {
        return size_ == kOwnString ? static_cast<std::string*>(const_cast<void*>(text_)) : nullptr;
    }

    mutable const void* text_ = "";  // the bytes, or the own string
    mutable std::size_t size_ = 0;
};

// Nodes and attributes: parse from text, print as text.
class XmlBase {
public:
    XmlBase(const XmlBase&) = delete;
    XmlBase& operator=(const XmlBase&) = delete;
    virtual ~XmlBase() = default;

    // A node or attribute comes from the heap (new) or from a document's storage (the parser, with
    // the arena form); `delete` suits both, and storage of a document is given back with the
    // document. A node that the parser made therefore lives at most as long as its document.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, XmlArena& arena) noexcept {
        return Mark(arena.Allocate(size + kOriginSize), FromArena);
    }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, XmlArena&) noexcept {}

    // Parses from `position` up to `end` (a zero byte ends every scan too) and returns where it
    // stopped. A failure records its code in the owner document and returns `end`.
    virtual const char* ParseFrom(const char* position, const char* end, int encoding) = 0;
    virtual void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const = 0;
    // The markup of a leaf node or an attribute, without indentation.
    virtual void WriteMarkup(XmlOutput& out) const {}

protected:
    XmlBase() = default;

private:
    // Every node and attribute is preceded by a word that tells where it came from, so that `delete`
    // gives a heap block back and leaves one in a document's storage alone.
    enum Origin : std::uintptr_t { FromHeap = 0x70616568, FromArena = 0x616e6572 };
    static constexpr std::size_t kOriginSize = sizeof(void*);
    static void* Mark(void* block, Origin origin) noexcept {
        if (!block) return nullptr;
        *static_cast<std::uintptr_t*>(block) = origin;
        return static_cast<char*>(block) + kOriginSize;
    }
};

class XmlNode : public XmlBase {
public:
    // Destroys the children, first to last. A node does not unlink itself from its parent.
    ~XmlNode() override;

    XmlNodeType Type() const noexcept { return type_; }
    // A deep copy, or null when memory runs out (then nothing of it is kept).
    virtual XmlNode* Copy() const = 0;

    // Throws std::bad_alloc only when a text read from a file cannot be copied into a string.
    const std::string& Value() const { return value_.Str(); }
    // The same bytes without a copy; data()[size()] is a zero byte.
    std::string_view ValueView() const noexcept { return value_.View(); }
    // Throws std::bad_alloc when memory runs out (the value is then unchanged).
    void SetValue(std::string value) { value_.Set(std::move(value)); }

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
    XmlDocument* OwnerDocument() noexcept;     // this node or its nearest document ancestor

    XmlElement* AsElement() noexcept;
    const XmlElement* AsElement() const noexcept;

    // Links a fresh node as the last child and takes ownership of it.
    XmlNode* AppendChild(XmlNode* node) noexcept;
    // Links a copy; null (and nothing linked) when the copy cannot be made.
    XmlNode* AppendChildCopy(const XmlNode& node) noexcept;
    void RemoveAllChildren() noexcept;

    // For the parser: a node being parsed knows its parent before it is linked.
    void SetParent(XmlNode* parent) noexcept { parent_ = parent; }

protected:
    friend struct XmlParse;

    explicit XmlNode(XmlNodeType type) noexcept : type_(type) {}
    // Records in the owner document, if there is one.
    void RecordError(XmlError code) noexcept;
    // Copies this node's children into `copy`; false when one cannot be made.
    bool CopyChildrenTo(XmlNode& copy) const;

    XmlString value_;

private:
    void DestroyChildren() noexcept;

    XmlNode* parent_ = nullptr;
    XmlNodeType type_;
    XmlNode* firstChild_ = nullptr;
    XmlNode* lastChild_ = nullptr;
    XmlNode* previous_ = nullptr;
    XmlNode* next_ = nullptr;
};

class XmlAttribute : public XmlBase {
public:
    XmlAttribute() = default;
    // Throws std::bad_alloc when memory runs out.
    XmlAttribute(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}

    // Throw std::bad_alloc only when a text read from a file cannot be copied into a string.
    const std::string& Name() const { return name_.Str(); }
    const std::string& Value() const { return value_.Str(); }
    // The same bytes without a copy; data()[size()] is a zero byte.
    std::string_view NameView() const noexcept { return name_.View(); }
    std::string_view ValueView() const noexcept { return value_.View(); }
    // Throws std::bad_alloc when memory runs out (the value is then unchanged).
    void SetValue(std::string value) { value_.Set(std::move(value)); }
    // Where parse errors go; set before parsing.
    void SetDocument(XmlDocument* document) noexcept { document_ = document; }

    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    void WriteMarkup(XmlOutput& out) const override;

private:
    friend class XmlAttributeList;
    friend class XmlElement;
    friend struct XmlParse;

    XmlDocument* document_ = nullptr;
    XmlString name_;
    XmlString value_;
    XmlAttribute* previous_ = nullptr;
    XmlAttribute* next_ = nullptr;
};

// An element's attributes: a circular, doubly linked list closed by this sentinel, in insertion
// order. Names may repeat; lookups find the first. An attribute that the parser made and that is
// unlinked lives in its document's storage, so at most as long as the document.
class XmlAttributeList final : public XmlAttribute {
public:
    XmlAttributeList() noexcept { previous_ = next_ = this; }
    ~XmlAttributeList() override;  // unlinks and destroys every attribute, first to last

    const XmlAttribute* First() const noexcept { return Step(next_); }
    const XmlAttribute* Next(const XmlAttribute& a) const noexcept { return Step(a.next_); }
    XmlAttribute* Find(const char* name) const noexcept;
    void Append(XmlAttribute* attribute) noexcept {  // takes ownership
        attribute->next_ = this;
        attribute->previous_ = previous_;
        previous_->next_ = attribute;
        previous_ = attribute;
    }
    void Unlink(XmlAttribute* attribute) noexcept;   // gives ownership back to the caller

private:
    XmlAttribute* Step(XmlAttribute* a) const noexcept { return a == this ? nullptr : a; }
};

class XmlElement final : public XmlNode {
public:
    XmlElement() noexcept : XmlNode(XmlNodeType::Element) {}
    // Throws std::bad_alloc when memory runs out.
    explicit XmlElement(std::string name) : XmlNode(XmlNodeType::Element) { value_.Set(std::move(name)); }

    const XmlAttributeList& Attributes() const noexcept { return attributes_; }
    // The value of the first attribute of that name, or an empty string.
    std::string GetAttribute(const char* name) const;
    // Sets the first attribute of that name, or appends one; records OutOfMemory on failure.
    void SetAttribute(const char* name, const char* value) noexcept;

    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    XmlNode* Copy() const override;

private:
    friend struct XmlParse;

    void SetOrAppend(const char* name, const char* value);  // throws std::bad_alloc

    XmlAttributeList attributes_;
};

class XmlComment final : public XmlNode {
public:
    XmlComment() noexcept : XmlNode(XmlNodeType::Comment) {}
    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    void WriteMarkup(XmlOutput& out) const override;
    XmlNode* Copy() const override;
};

// Markup of no other kind (<!DOCTYPE ...>, <![CDATA[...]]>, <?target ...?>), kept as raw bytes.
class XmlUnknown final : public XmlNode {
public:
    XmlUnknown() noexcept : XmlNode(XmlNodeType::Unknown) {}
    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    void WriteMarkup(XmlOutput& out) const override;
    XmlNode* Copy() const override;
};

class XmlText final : public XmlNode {
public:
    XmlText() noexcept : XmlNode(XmlNodeType::Text) {}
    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    void WriteMarkup(XmlOutput& out) const override;
    XmlNode* Copy() const override;
};

class XmlDeclaration final : public XmlNode {
public:
    XmlDeclaration() noexcept : XmlNode(XmlNodeType::Declaration) {}
    XmlDeclaration(std::string version, std::string encoding, std::string standalone) noexcept
        : XmlNode(XmlNodeType::Declaration), version_(std::move(version)), encoding_(std::move(encoding)),
          standalone_(std::move(standalone)) {}

    const std::string& Version() const noexcept { return version_; }
    const std::string& Encoding() const noexcept { return encoding_; }
    const std::string& Standalone() const noexcept { return standalone_; }

    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    void WriteMarkup(XmlOutput& out) const override;
    XmlNode* Copy() const override;

private:
    friend struct XmlParse;

    std::string version_;
    std::string encoding_;
    std::string standalone_;
};

// The step of a save that puts the finished text into the new file: true when all `count` bytes
// were written. Replaceable so that tests can make it fail.
using FileWriteStep = bool (*)(HANDLE file, const char* bytes, DWORD count);
bool WriteWholeFile(HANDLE file, const char* bytes, DWORD count) noexcept;

class XmlDocument final : public XmlNode {
public:
    XmlDocument() noexcept : XmlNode(XmlNodeType::Document) {}
    // The nodes go before the storage they may live in.
    ~XmlDocument() override { RemoveAllChildren(); }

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

    // Replaces the children with the file's content, read into the document's storage. True when no
    // error code is set afterwards (one recorded earlier counts too). Paths are UTF-16, so that a
    // file in a folder named outside the ANSI code page is found; the document keeps it as UTF-8.
    // With CannotOpenFile the last error says why: the system's, or ERROR_FILE_INVALID for an empty
    // file, ERROR_FILE_TOO_LARGE for one of 4 GiB or more, ERROR_HANDLE_EOF for one that shrank
    // while it was read.
    bool LoadFromFile(const wchar_t* path, int encoding = EncodingUnknown) noexcept;
    // The same from text in memory.
    bool LoadFromText(const char* begin, const char* end, int encoding = EncodingUnknown) noexcept;
    // Prints the whole document and replaces the file with it: the text goes into a new file beside
    // it, which takes the file's place only once it is complete, so a failed save leaves the old file
    // as it was; a read-only file is refused (ERROR_ACCESS_DENIED). True when the file was replaced;
    // otherwise the last error says why.
    bool SaveToFile(const wchar_t* path, bool attributePerLine, FileWriteStep write = WriteWholeFile) noexcept;

    const char* ParseFrom(const char* position, const char* end, int encoding) override;
    void PrintTo(XmlOutput& out, int depth, bool attributePerLine) const override;
    XmlNode* Copy() const override;

private:
    friend class XmlNode;
    friend struct XmlParse;

    // ParseFrom; `ownText` says that the text is the document's own copy, in its storage and
    // followed by a zero byte, which the parse may change.
    const char* ParseText(const char* position, const char* end, int encoding, bool ownText);
    // Prepares the storage for the tree of a text of `text` bytes and `more` bytes besides.
    void ExpectTreeFor(std::size_t text, std::size_t more) noexcept;

    XmlError error_ = XmlError::NoError;
    XmlTextPlace errorPlace_;
    unsigned errorsRecorded_ = 0;
    XmlArena arena_;
};

// Writes a tree string with the five entities; "&#x" references are left as written. The text is
// followed by a zero byte, as a std::string or a tree text is.
void WriteEscaped(std::string_view text, XmlOutput& out);
// The byte length and value of the next character of zero-terminated UTF-8 text; malformed bytes
// before it are passed over and counted into the length.
std::size_t NextUtf8Char(const char* position, unsigned& character) noexcept;

}  // namespace zup::xml
