// Helpers for the XML tests: a compact picture of a tree, printing to a string, and input placed
// right before an inaccessible page so that any read past its end crashes the test.
#pragma once

#include "HexBytes.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace zup::test {

// E:name[a=v;b=w](children) T:"text" C:"comment" U:"raw" D:version|encoding|standalone; top-level
// nodes of a document are separated by blanks.
inline std::string Describe(const xml::XmlNode& node) {
    std::string s;
    const auto children = [&](const xml::XmlNode& n, const char* separator) {
        std::string c;
        for (const xml::XmlNode* k = n.FirstChild(); k; k = k->NextSibling()) {
            if (!c.empty()) c += separator;
            c += Describe(*k);
        }
        return c;
    };
    switch (node.Type()) {
    case xml::XmlNodeType::Document: return children(node, " ");
    case xml::XmlNodeType::Element: {
        const xml::XmlElement& e = *node.AsElement();
        s = "E:" + e.Value() + "[";
        for (const xml::XmlAttribute* a = e.Attributes().First(); a; a = e.Attributes().Next(*a)) {
            if (a != e.Attributes().First()) s += ";";
            s += a->Name() + "=" + a->Value();
        }
        return s + "](" + children(node, " ") + ")";
    }
    case xml::XmlNodeType::Text: return "T:\"" + node.Value() + "\"";
    case xml::XmlNodeType::Comment: return "C:\"" + node.Value() + "\"";
    case xml::XmlNodeType::Unknown: return "U:\"" + node.Value() + "\"";
    case xml::XmlNodeType::Declaration: {
        const auto& d = static_cast<const xml::XmlDeclaration&>(node);
        return "D:" + d.Version() + "|" + d.Encoding() + "|" + d.Standalone();
    }
    }
    return "?";
}

inline std::string Print(const xml::XmlNode& node, bool attributePerLine = false, int depth = 0) {
    xml::XmlBufferOutput out;
    node.PrintTo(out, depth, attributePerLine);
    return std::string(out.Data(), out.Size());
}

// Bytes that end exactly where a PAGE_NOACCESS page begins.
class GuardedText {
public:
    explicit GuardedText(std::size_t capacity = 1 << 20) {
        page_ = 4096;
        usable_ = (capacity + page_ - 1) / page_ * page_;
        base_ = static_cast<char*>(::VirtualAlloc(nullptr, usable_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) ::VirtualProtect(base_ + usable_, page_, PAGE_NOACCESS, &old);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText() {
        if (base_) ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    bool Valid() const { return base_ != nullptr; }
    // Copies `text` so that its last byte is the last accessible one; returns its first byte.
    const char* Place(const std::string& text) {
        const std::size_t n = text.size() < usable_ ? text.size() : usable_;
        char* begin = base_ + usable_ - n;
        std::memcpy(begin, text.data(), n);
        end_ = base_ + usable_;
        return begin;
    }
    const char* End() const { return end_; }

private:
    char* base_ = nullptr;
    char* end_ = nullptr;
    std::size_t page_ = 0;
    std::size_t usable_ = 0;
};

inline bool LoadGuarded(xml::XmlDocument& document, GuardedText& guard, const std::string& text,
                        int encoding = xml::EncodingUnknown) {
    const char* begin = guard.Place(text);
    return document.LoadFromText(begin, guard.End(), encoding);
}


}  // namespace zup::test
