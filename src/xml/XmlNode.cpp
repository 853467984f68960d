/*
 * Gives a document tree its storage and its editing operations: nodes, attributes and texts are
 * carved out of the arena's blocks, then linked into sibling lists and attribute rings. A node
 * reaches the arena by walking its parent links up to the document, so it must hang below one
 * before it can be given texts, children or attributes. Operations that build take their memory
 * first and link last, which leaves the visible tree as it was when memory runs out. Replaced
 * texts and abandoned records stay in the arena until the document is emptied or destroyed. At
 * that moment pointers into the tree die together.
 */
#include "xml/XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace zup::xml {

const char* XmlErrorName(XmlError code) noexcept {
    switch (code) {
    case XmlError::NoError: return "NoError";
    case XmlError::CannotOpenFile: return "CannotOpenFile";
    case XmlError::OutOfMemory: return "OutOfMemory";
    case XmlError::ElementSyntax: return "ElementSyntax";
    case XmlError::ElementName: return "ElementName";
    case XmlError::ElementContent: return "ElementContent";
    case XmlError::AttributeSyntax: return "AttributeSyntax";
    case XmlError::EmptyTagSyntax: return "EmptyTagSyntax";
    case XmlError::EndTagMismatch: return "EndTagMismatch";
    case XmlError::UnknownSyntax: return "UnknownSyntax";
    case XmlError::CommentSyntax: return "CommentSyntax";
    case XmlError::DeclarationSyntax: return "DeclarationSyntax";
    case XmlError::DocumentEmpty: return "DocumentEmpty";
    case XmlError::ElementDepth: return "ElementDepth";
    }
    // Reached by a number that has no enumerator, such as 1, which the codes skip.
    return "Unknown";
}

namespace {

// The comparison stops at the first zero byte, so a value with a zero inside matches on the part
// before it. The name must not be null.
bool Equal(const XmlString& value, const char* name) noexcept { return std::strcmp(value.CStr(), name) == 0; }

constexpr std::size_t kAlignment = XmlArena::kAlignment;
// Freeing a tree is freeing its storage: nothing in it may need a destructor.
static_assert(std::is_trivially_destructible_v<XmlElement> && std::is_trivially_destructible_v<XmlAttribute> &&
              std::is_trivially_destructible_v<XmlText> && std::is_trivially_destructible_v<XmlDeclaration>);
// Allocate aligns to the size of a pointer and no further, so a record with a stricter need would
// be misplaced.
static_assert(alignof(XmlElement) <= kAlignment && alignof(XmlDeclaration) <= kAlignment &&
              alignof(XmlText) <= kAlignment && alignof(XmlAttribute) <= kAlignment);
// A request this large gets a block of its own rather than leaving most of the current one unused.
constexpr std::size_t kLargeRequest = XmlArena::kBlock / 4;

}  // namespace

// ---- storage

char* XmlArena::AddBlock(std::size_t usable, bool current) noexcept {
    // The link to the previous block sits in front of the usable bytes, rounded up so that the
    // first usable byte is still aligned for a node.
    constexpr std::size_t header = (sizeof(Block) + kAlignment - 1) / kAlignment * kAlignment;
    // Without this test the sum below could wrap round and yield a block far smaller than asked
    // for.
    if (usable > static_cast<std::size_t>(-1) - header) return nullptr;
    auto* block = static_cast<Block*>(::operator new(header + usable, std::nothrow));
    if (!block) return nullptr;
    size_ += usable;
    char* const begin = reinterpret_cast<char*>(block) + header;
    // The very first block has to become the last one even when it serves a single request,
    // because there is no block to put it behind. Its free range is then empty, so the next
    // request takes the slow path and gets an ordinary block.
    if (current || !last_) {
        block->previous = last_;
        last_ = block;
        // A block of its own for one request is used up by it.
        next_ = current ? begin : begin + usable;
        end_ = begin + usable;
    } else {  // behind the current block, which stays current
        // The free range is left alone here, so small requests go on filling the current block
        // after a large one has been served.
        block->previous = last_->previous;
        last_->previous = block;
    }
    return begin;
}

void* XmlArena::AllocateSlow(std::size_t size) noexcept {
    // From 8192 bytes (a quarter of 32768) a request gets its own block, and the planned size of
    // the next ordinary block is kept for later.
    if (size >= kLargeRequest) return AddBlock(size, false);
    // The planned size can be smaller than the request: with 4096 planned, a request of 5000 gets
    // a block of 5000. Whatever is left in the old current block is given up.
    const std::size_t usable = nextBlock_ > size ? nextBlock_ : size;
    if (!AddBlock(usable, true)) return nullptr;
    nextBlock_ = kBlock;
    char* p = next_;
    next_ += size;
    return p;
}

char* XmlArena::AllocateText(std::size_t size) noexcept {
    // The planned size stays as it is here, so the first block for the nodes still follows what
    // ExpectTree set.
    if (size > kBlock) return AddBlock(size, false);
    const std::size_t tree = nextBlock_;
    // A text of 10001 bytes with 10000 planned for the tree makes one block of 20001. The nodes
    // start behind the text at offset 10001, which Allocate moves up to 10008 when pointers take 8
    // bytes.
    char* const text = AddBlock(size + tree, true);
    if (!text) return nullptr;
    next_ = text + size;
    nextBlock_ = kBlock;
    return text;
}

char* XmlArena::CopyText(const char* bytes, std::size_t size) noexcept {
    // One more byte is needed for the closing zero, and adding it to this size would wrap to 0.
    if (size == static_cast<std::size_t>(-1)) return nullptr;
    char* text;
    // Texts need no alignment and are packed end to end. The strict comparison keeps a byte for
    // the zero, and it fails for an arena without blocks, where both pointers are null.
    if (static_cast<std::size_t>(end_ - next_) > size) {
        text = next_;
        next_ += size + 1;
    } else {
        text = static_cast<char*>(AllocateSlow(size + 1));
        if (!text) return nullptr;
    }
    // Blocks never move, so the source may itself be a text of this arena. An empty text reads
    // nothing from the source and takes one byte.
    MoveShort(text, bytes, size);
    text[size] = 0;
    return text;
}

void XmlArena::Release() noexcept {
    // First to last, as they were made: the heap then gives back the memory of each into a free
    // block below it, which the next load takes again, rather than into one that it hands back to
    // the system.
    Block* first = nullptr;
    while (last_) {
        Block* previous = last_->previous;
        last_->previous = first;
        first = last_;
        last_ = previous;
    }
    while (first) {
        Block* next = first->previous;
        ::operator delete(first);
        first = next;
    }
    next_ = end_ = nullptr;
    // Emptying also forgets an expected tree size, so ExpectTree has to be called after it, as the
    // loading from a file does.
    nextBlock_ = kSmallestFirstBlock;
    size_ = 0;
}

// ---- nodes

XmlNode* XmlNode::FindChild(const char* name) const noexcept {
    for (XmlNode* n = firstChild_; n; n = n->next_)
        if (Equal(n->value_, name)) return n;
    return nullptr;
}

XmlNode* XmlNode::FindNextSibling(const char* name) const noexcept {
    for (XmlNode* n = next_; n; n = n->next_)
        if (Equal(n->value_, name)) return n;
    return nullptr;
}

XmlElement* XmlNode::FirstElement() const noexcept {
    for (XmlNode* n = firstChild_; n; n = n->next_)
        if (XmlElement* e = n->AsElement()) return e;
    return nullptr;
}

XmlElement* XmlNode::FirstElementNamed(const char* name) const noexcept {
    // A comment or text whose value happens to equal the name is found too, and the loop steps
    // over it to the next match.
    for (XmlNode* n = FindChild(name); n; n = n->FindNextSibling(name))
        if (XmlElement* e = n->AsElement()) return e;
    return nullptr;
}

XmlElement* XmlNode::NextElement() const noexcept {
    for (XmlNode* n = next_; n; n = n->next_)
        if (XmlElement* e = n->AsElement()) return e;
    return nullptr;
}

XmlDocument* XmlNode::OwnerDocument() noexcept {
    XmlNode* n = this;
    while (n->parent_) n = n->parent_;
    // Null when the topmost node is not a document; the callers here treat that like a lack of
    // memory, though no error can then be recorded.
    return n->type_ == XmlNodeType::Document ? static_cast<XmlDocument*>(n) : nullptr;
}

void XmlNode::RemoveAllChildren() noexcept {
    // The removed children keep their own links and parent. Below a node that is not the document
    // their records also stay readable, since the storage is kept.
    firstChild_ = lastChild_ = nullptr;
    // An empty document gives its storage back: nothing of it is in use any more.
    if (type_ == XmlNodeType::Document) static_cast<XmlDocument*>(this)->arena_.Release();
}

void XmlNode::RecordError(XmlError code) noexcept {
    if (XmlDocument* document = OwnerDocument()) document->SetError(code);
}

bool XmlNode::SetValue(std::string_view value) noexcept {
    XmlDocument* document = OwnerDocument();
    // The document's own value lives in a string outside the arena, because it has to survive the
    // release of the storage when the children are removed.
    if (document == this) {
        try {
            document->SetPath(value);
            return true;
        } catch (const std::exception&) {
            RecordError(XmlError::OutOfMemory);
            return false;
        }
    }
    char* text = document ? document->TakeText(value.data(), value.size()) : nullptr;
    if (!text) {
        RecordError(XmlError::OutOfMemory);
        return false;
    }
    // The old text is not reused, so each change of a value adds to the storage until the document
    // is emptied.
    value_.Refer(text, value.size());
    return true;
}

XmlElement* XmlNode::AppendElement(std::string_view name) noexcept {
    XmlDocument* document = OwnerDocument();
    void* place = document ? document->arena_.Allocate(sizeof(XmlElement)) : nullptr;
    char* text = place ? document->TakeText(name.data(), name.size()) : nullptr;
    if (!text) {
        RecordError(XmlError::OutOfMemory);
        return nullptr;
    }
    // Both pieces of memory are in hand by now, so nothing from here on can fail.
    auto* e = new (place) XmlElement;
    e->value_.Refer(text, name.size());
    Link(e);
    return e;
}

// Made whole before it is linked: a copy that memory ends half way is left unlinked in the storage.
XmlNode* XmlNode::AppendChildCopy(const XmlNode& source) noexcept {
    XmlDocument* document = OwnerDocument();
    if (!document) return nullptr;
    XmlArena& arena = document->arena_;
    const auto text = [&](XmlString& target, const XmlString& from) {
        char* copy = arena.CopyText(from.CStr(), from.Size());
        if (copy) target.Refer(copy, from.Size());
        return copy != nullptr;
    };
    XmlNode* copy = nullptr;
    switch (source.type_) {
    case XmlNodeType::Document: {  // its children, each as a child of this node
        XmlNode* first = nullptr;
        for (const XmlNode* n = source.firstChild_; n; n = n->next_) {
            XmlNode* child = AppendChildCopy(*n);
            if (!child) {
                // The copies made so far are the tail of the child list, so cutting before the
                // first of them restores it. With children A and B, and a failure after X was
                // copied, B becomes the last child again.
                if (first) {  // back to the children before the copy
                    lastChild_ = first->previous_;
                    if (lastChild_) lastChild_->next_ = nullptr;
                    else firstChild_ = nullptr;
                }
                return nullptr;
            }
            if (!first) first = child;
        }
        // An empty source document links nothing and gives null as well.
        return first;
    }
    case XmlNodeType::Element: {
        void* place = arena.Allocate(sizeof(XmlElement));
        if (!place) break;
        auto* e = new (place) XmlElement;
        e->parent_ = this;  // unlinked, but its children find the document
        const XmlElement& from = static_cast<const XmlElement&>(source);
        if (!text(e->value_, from.value_)) break;
        bool whole = true;
        // Going through Set merges repeated names: a=1, b=2, a=3 ends as a=3, b=2, with the place
        // of the first and the value of the last.
        for (const XmlAttribute* a = from.attributes_.First(); a && whole; a = from.attributes_.Next(*a))
            whole = e->Set(arena, a->name_, a->value_);
        // Recurses once per level of the source. A child is linked to the unlinked copy, so a
        // failure deep down drops the whole branch.
        for (const XmlNode* n = from.firstChild_; n && whole; n = n->next_) whole = e->AppendChildCopy(*n) != nullptr;
        if (whole) copy = e;
        break;
    }
    case XmlNodeType::Declaration: {
        void* place = arena.Allocate(sizeof(XmlDeclaration));
        if (!place) break;
        auto* d = new (place) XmlDeclaration;
        const auto& from = static_cast<const XmlDeclaration&>(source);
        if (text(d->value_, from.value_) && text(d->version_, from.version_) && text(d->encoding_, from.encoding_) &&
            text(d->standalone_, from.standalone_))
            copy = d;
        break;
    }
    default: {
        // One allocation serves the three kinds of leaf, which holds only while they have the same
        // size.
        static_assert(sizeof(XmlComment) == sizeof(XmlText) && sizeof(XmlUnknown) == sizeof(XmlText));
        void* place = arena.Allocate(sizeof(XmlText));
        if (!place) break;
        XmlNode* leaf = source.type_ == XmlNodeType::Comment ? static_cast<XmlNode*>(new (place) XmlComment)
                        : source.type_ == XmlNodeType::Text  ? static_cast<XmlNode*>(new (place) XmlText)
                                                             : static_cast<XmlNode*>(new (place) XmlUnknown);
        if (text(leaf->value_, source.value_)) copy = leaf;
        break;
    }
    }
    if (!copy) return nullptr;
    Link(copy);
    return copy;
}

// ---- elements and attributes

XmlAttribute* XmlAttributeList::Find(const char* name) const noexcept {
    if (!last_) return nullptr;
    // Starting at the last attribute and stepping before the comparison makes the first one added
    // the first one tested. A lone attribute is its own successor and is tested once.
    XmlAttribute* a = last_;
    do {
        a = a->next_;
        if (std::strcmp(a->name_, name) == 0) return a;
    } while (a != last_);
    return nullptr;
}

std::string XmlElement::GetAttribute(const char* name) const {
    const XmlAttribute* a = attributes_.Find(name);
    // A missing attribute and one with an empty value give the same result; Find on the list tells
    // them apart.
    return a ? std::string(a->ValueView()) : std::string();
}

bool XmlElement::SetAttribute(const char* name, const char* value) noexcept {
    XmlDocument* document = OwnerDocument();
    if (document && Set(document->arena_, name, value)) return true;
    RecordError(XmlError::OutOfMemory);
    return false;
}

bool XmlElement::Set(XmlArena& arena, const char* name, const char* value) noexcept {
    XmlAttribute* a = attributes_.Find(name);
    // The value is copied before anything changes, so a failure leaves the element as it was, and
    // the caller may pass the attribute's present value.
    char* text = arena.CopyText(value, TextLength(value));
    if (!text) return false;
    if (!a) {
        void* place = arena.Allocate(sizeof(XmlAttribute));
        const char* ownName = place ? arena.CopyText(name, std::strlen(name)) : nullptr;
        if (!ownName) return false;
        a = new (place) XmlAttribute;
        a->name_ = ownName;
        attributes_.Append(a);
    }
    a->value_ = text;
    return true;
}

// ---- document

char* XmlDocument::TakeText(const char* bytes, std::size_t size) noexcept { return arena_.CopyText(bytes, size); }

void XmlDocument::SetPath(std::string_view path) {
    // Assigning may move the string's bytes, so the value has to be pointed at them again each
    // time.
    path_.assign(path.data(), path.size());
    value_.Refer(path_.c_str(), path_.size());
}

XmlDeclaration* XmlDocument::AppendDeclaration(std::string_view version, std::string_view encoding,
                                               std::string_view standalone) noexcept {
    void* place = arena_.Allocate(sizeof(XmlDeclaration));
    if (!place) {
        SetError(XmlError::OutOfMemory);
        return nullptr;
    }
    auto* d = new (place) XmlDeclaration;
    // The first pair is spelled out to give the list its element type, which the braces after it
    // cannot do alone.
    for (auto [target, text] : {std::pair{&d->version_, version}, {&d->encoding_, encoding}, {&d->standalone_, standalone}}) {
        char* copy = arena_.CopyText(text.data(), text.size());
        if (!copy) {
            SetError(XmlError::OutOfMemory);
            return nullptr;
        }
        target->Refer(copy, text.size());
    }
    // Linked only after the three copies succeeded; a declaration that failed half way stays
    // unreachable in the storage.
    Link(d);
    return d;
}

}  // namespace zup::xml
