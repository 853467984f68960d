#include "xml/XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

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
    return "Unknown";
}

namespace {

bool Equal(const XmlString& value, const char* name) noexcept { return std::strcmp(value.CStr(), name) == 0; }

// Blocks of this size, never smaller than a request: the heap keeps blocks this small for reuse, so
// loading one small file after another touches no fresh memory (larger ones go back to the system
// when freed, and each first touch of their pages costs a fault).
constexpr std::size_t kBlock = 32 * 1024;
constexpr std::size_t kAlignment = XmlArena::kAlignment;
// The classes hold nothing that needs a wider alignment than a pointer's.
static_assert(alignof(XmlElement) <= kAlignment && alignof(XmlAttribute) <= kAlignment &&
              alignof(XmlDeclaration) <= kAlignment && alignof(XmlDocument) <= kAlignment);

}  // namespace

// ---- storage

bool XmlArena::Grow(std::size_t size) noexcept {
    const std::size_t wanted = size > kBlock ? size : kBlock;
    const std::size_t expected = expected_;
    expected_ = 0;
    // A large expectation that memory cannot meet is no failure: the ordinary block may still fit.
    if (expected > wanted && AddBlock(expected)) return true;
    return AddBlock(wanted);
}

bool XmlArena::AddBlock(std::size_t usable) noexcept {
    const std::size_t header = (sizeof(Block) + kAlignment - 1) / kAlignment * kAlignment;
    if (usable > static_cast<std::size_t>(-1) - header) return false;
    const std::size_t bytes = header + usable;
    auto* block = static_cast<Block*>(::operator new(bytes, std::nothrow));
    if (!block) return false;
    block->previous = last_;
    last_ = block;
    next_ = reinterpret_cast<char*>(block) + header;
    end_ = reinterpret_cast<char*>(block) + bytes;
    return true;
}

void XmlArena::Release() noexcept {
    while (last_) {
        Block* previous = last_->previous;
        ::operator delete(last_);
        last_ = previous;
    }
    next_ = end_ = nullptr;
    expected_ = 0;
}

const std::string& XmlString::Str() const {
    if (const std::string* own = Own()) return *own;
    static const std::string empty;
    if (size_ == 0) return empty;
    auto* own = new std::string(static_cast<const char*>(text_), size_);
    text_ = own;
    size_ = kOwnString;
    return *own;
}

void XmlString::Set(std::string text) {
    if (std::string* own = Own()) {
        *own = std::move(text);
    } else if (text.empty()) {
        text_ = "";
        size_ = 0;
    } else {
        text_ = new std::string(std::move(text));
        size_ = kOwnString;
    }
}

void* XmlBase::operator new(std::size_t size) { return Mark(::operator new(size + kOriginSize), FromHeap); }

void* XmlBase::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Mark(::operator new(size + kOriginSize, std::nothrow), FromHeap);
}

void XmlBase::operator delete(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - kOriginSize;
    if (*static_cast<const std::uintptr_t*>(block) == FromHeap) ::operator delete(block);
}

void XmlBase::operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

// ---- nodes

XmlNode::~XmlNode() { DestroyChildren(); }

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
    for (XmlNode* n = this; n; n = n->parent_)
        if (n->type_ == XmlNodeType::Document) return static_cast<XmlDocument*>(n);
    return nullptr;
}

XmlElement* XmlNode::AsElement() noexcept {
    return type_ == XmlNodeType::Element ? static_cast<XmlElement*>(this) : nullptr;
}

const XmlElement* XmlNode::AsElement() const noexcept {
    return type_ == XmlNodeType::Element ? static_cast<const XmlElement*>(this) : nullptr;
}

XmlNode* XmlNode::AppendChild(XmlNode* node) noexcept {
    node->parent_ = this;
    node->previous_ = lastChild_;
    node->next_ = nullptr;
    if (lastChild_) lastChild_->next_ = node;
    else firstChild_ = node;
    lastChild_ = node;
    return node;
}

XmlNode* XmlNode::AppendChildCopy(const XmlNode& node) noexcept {
    XmlNode* copy = node.Copy();
    return copy ? AppendChild(copy) : nullptr;
}

void XmlNode::RemoveAllChildren() noexcept {
    DestroyChildren();
    // An empty document gives its storage back: nothing of it is in use any more.
    if (type_ == XmlNodeType::Document) static_cast<XmlDocument*>(this)->arena_.Release();
}

void XmlNode::DestroyChildren() noexcept {
    XmlNode* n = firstChild_;
    firstChild_ = lastChild_ = nullptr;
    while (n) {
        XmlNode* next = n->next_;
        delete n;
        n = next;
    }
}

void XmlNode::RecordError(XmlError code) noexcept {
    if (XmlDocument* document = OwnerDocument()) document->SetError(code);
}

bool XmlNode::CopyChildrenTo(XmlNode& copy) const {
    for (const XmlNode* n = firstChild_; n; n = n->next_) {
        XmlNode* child = n->Copy();
        if (!child) return false;
        copy.AppendChild(child);
    }
    return true;
}

// Copies are all or nothing: a copy that cannot be completed is destroyed and null returned.
template <class Node, class... Args>
static XmlNode* MakeCopy(const XmlNode& source, Args&&... args) noexcept {
    try {
        std::unique_ptr<Node> copy(new (std::nothrow) Node(std::forward<Args>(args)...));
        if (!copy) return nullptr;
        copy->SetValue(std::string(source.ValueView()));
        return copy.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

XmlNode* XmlComment::Copy() const { return MakeCopy<XmlComment>(*this); }
XmlNode* XmlUnknown::Copy() const { return MakeCopy<XmlUnknown>(*this); }
XmlNode* XmlText::Copy() const { return MakeCopy<XmlText>(*this); }

XmlNode* XmlDeclaration::Copy() const {
    try {
        return MakeCopy<XmlDeclaration>(*this, std::string(version_), std::string(encoding_),
                                        std::string(standalone_));
    } catch (const std::exception&) {
        return nullptr;
    }
}

XmlNode* XmlDocument::Copy() const {
    try {
        std::unique_ptr<XmlDocument> copy(new (std::nothrow) XmlDocument);
        if (!copy) return nullptr;
        copy->SetValue(std::string(value_.View()));
        return CopyChildrenTo(*copy) ? copy.release() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- elements and attributes

XmlAttributeList::~XmlAttributeList() {
    while (XmlAttribute* a = Step(next_)) {
        Unlink(a);
        delete a;
    }
}

XmlAttribute* XmlAttributeList::Find(const char* name) const noexcept {
    for (XmlAttribute* a = Step(next_); a; a = Step(a->next_))
        if (Equal(a->name_, name)) return a;
    return nullptr;
}

void XmlAttributeList::Unlink(XmlAttribute* attribute) noexcept {
    for (XmlAttribute* a = Step(next_); a; a = Step(a->next_)) {
        if (a != attribute) continue;
        a->previous_->next_ = a->next_;
        a->next_->previous_ = a->previous_;
        a->previous_ = a->next_ = nullptr;
        return;
    }
}

std::string XmlElement::GetAttribute(const char* name) const {
    const XmlAttribute* a = attributes_.Find(name);
    return a ? std::string(a->ValueView()) : std::string();
}

void XmlElement::SetAttribute(const char* name, const char* value) noexcept {
    try {
        SetOrAppend(name, value);
    } catch (const std::exception&) {
        RecordError(XmlError::OutOfMemory);
    }
}

void XmlElement::SetOrAppend(const char* name, const char* value) {
    if (XmlAttribute* a = attributes_.Find(name)) {
        a->SetValue(value);
        return;
    }
    std::unique_ptr<XmlAttribute> a(new XmlAttribute(name, value));
    attributes_.Append(a.release());
}

XmlNode* XmlElement::Copy() const {
    try {
        std::unique_ptr<XmlElement> copy(new (std::nothrow) XmlElement(std::string(value_.View())));
        if (!copy) return nullptr;
        // Through SetOrAppend, so same-named attributes end as one, holding the last value.
        for (const XmlAttribute* a = attributes_.First(); a; a = attributes_.Next(*a))
            copy->SetOrAppend(a->name_.CStr(), a->value_.CStr());
        return CopyChildrenTo(*copy) ? copy.release() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace zup::xml
