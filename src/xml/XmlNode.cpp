#include "xml/XmlDocument.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace xml {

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

bool Equal(const std::string& value, const char* name) noexcept { return std::strcmp(value.c_str(), name) == 0; }

}  // namespace

// ---- nodes

XmlNode::~XmlNode() { RemoveAllChildren(); }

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
        copy->SetValue(source.Value());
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
        copy->value_ = value_;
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

void XmlAttributeList::Append(XmlAttribute* attribute) noexcept {
    attribute->next_ = this;
    attribute->previous_ = previous_;
    previous_->next_ = attribute;
    previous_ = attribute;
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
    return a ? a->Value() : std::string();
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
        std::unique_ptr<XmlElement> copy(new (std::nothrow) XmlElement(value_));
        if (!copy) return nullptr;
        // Through SetOrAppend, so same-named attributes end as one, holding the last value.
        for (const XmlAttribute* a = attributes_.First(); a; a = attributes_.Next(*a))
            copy->SetOrAppend(a->Name().c_str(), a->Value().c_str());
        return CopyChildrenTo(*copy) ? copy.release() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace xml
