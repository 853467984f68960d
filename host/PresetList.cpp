// The host has no interface for presets, so it reads the add-in's file itself, with the system's
// XML reader, and applies the add-in's rules for accepting it: root element `zup_cmdline_encoder`
// with version 1, the first `preset` element and every element after it.
#include "PresetList.h"

#include "common/ComPtr.h"

#include <msxml2.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

// Owns one BSTR for the length of a scope.
struct Bstr {
    BSTR s = nullptr;
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : s(::SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { ::SysFreeString(s); }
    std::wstring Text() const { return s ? std::wstring(s, ::SysStringLen(s)) : std::wstring(); }
};

std::wstring NameOf(IXMLDOMNode* node) {
    Bstr name;
    node->get_nodeName(&name.s);
    return name.Text();
}

// The attribute's value, empty when it is missing, as the add-in reads it.
std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name) {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Receive())))) return {};
    Bstr attributeName(name);
    VARIANT value;
    ::VariantInit(&value);
    std::wstring text;
    if (element->getAttribute(attributeName.s, &value) == S_OK && value.vt == VT_BSTR)
        text.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
    ::VariantClear(&value);
    return text;
}

int Number(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// One preset as printed: its name, then its other fields on two indented lines.
std::wstring Describe(IXMLDOMNode* preset) {
    return Attribute(preset, L"name") + L"\n      encoder " + Attribute(preset, L"encoder") + L", ext " +
           Attribute(preset, L"ext") + L", bps " + std::to_wstring(Number(Attribute(preset, L"bps"))) + L", tagtype " +
           std::to_wstring(Number(Attribute(preset, L"tagtype"))) + L"\n      param   " + Attribute(preset, L"param") +
           L"\n";
}

// The root's first `preset` element and every element after it, whatever its name.
std::vector<std::wstring> ReadPresets(IXMLDOMElement* root) {
    std::vector<std::wstring> presets;
    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(node.Receive());
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        if (type == NODE_ELEMENT && (!presets.empty() || NameOf(node.Get()) == L"preset")) {
            presets.push_back(Describe(node.Get()));
        }
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(next.Receive());
        node = std::move(next);
    }
    return presets;
}

void BuiltIn(const std::wstring& path, const std::wstring& why) {
    std::fwprintf(stdout, L"%ls: %ls\nThe add-in uses its 18 built-in presets.\n", path.c_str(), why.c_str());
}

}  // namespace

std::wstring PresetFileFor(const std::wstring& addInPath) {
    // As the add-in derives it: from the last "." of the whole path, folders included.
    const std::size_t dot = addInPath.find_last_of(L'.');
    return (dot != std::wstring::npos ? addInPath.substr(0, dot) : addInPath) + L".xml";
}

namespace {

enum class Load { Done, NotWellFormed, NoReader };

// The document element of the file, through the system's reader.
Load LoadRoot(const std::wstring& path, ComPtr<IXMLDOMElement>& root) {
    CLSID clsid;
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid)) ||
        FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                  reinterpret_cast<void**>(document.Receive()))))
        return Load::NoReader;
    document->put_async(VARIANT_FALSE);
    VARIANT file;
    ::VariantInit(&file);
    file.vt = VT_BSTR;
    file.bstrVal = ::SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->load(file, &loaded);
    ::VariantClear(&file);
    const bool ok = loaded == VARIANT_TRUE && document->get_documentElement(root.Receive()) == S_OK && root;
    return ok ? Load::Done : Load::NotWellFormed;
}

void PrintPresets(const std::wstring& path, IXMLDOMElement* root) {
    if (NameOf(root) != L"zup_cmdline_encoder") return BuiltIn(path, L"the root element is not zup_cmdline_encoder");
    if (Number(Attribute(root, L"version")) != 1) return BuiltIn(path, L"the root element's version is not 1");
    const int current = Number(Attribute(root, L"current"));
    const std::vector<std::wstring> presets = ReadPresets(root);
    if (presets.empty()) return BuiltIn(path, L"no preset element");
    // Out of range, the add-in uses preset 0.
    const int count = static_cast<int>(presets.size());
    const int used = current >= 0 && current < count ? current : 0;
    std::fwprintf(stdout, L"%ls: %d presets, current %d%ls\n", path.c_str(), count, current,
                  used == current ? L"" : L" (out of range: preset 0 is used)");
    for (int i = 0; i < count; ++i) std::fwprintf(stdout, L"%lc %2d  %ls", i == used ? L'*' : L' ', i, presets[i].c_str());
}

}  // namespace

int ListPresets(const std::wstring& addInPath) {
    const std::wstring path = PresetFileFor(addInPath);
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        BuiltIn(path, L"no preset file");
        return 0;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 0;
    {
        ComPtr<IXMLDOMElement> root;
        switch (LoadRoot(path, root)) {
        case Load::Done: PrintPresets(path, root.Get()); break;
        case Load::NotWellFormed:
            // The add-in's own reader is more lenient (unquoted values, end tags in another case),
            // so only the add-in can tell what it made of the file.
            std::fwprintf(stdout, L"%ls: not well-formed XML. The add-in may still read presets from it or use "
                                  L"its built-in ones; `zuphost info` shows the extension of the preset it uses.\n",
                          path.c_str());
            break;
        case Load::NoReader:
            std::fwprintf(stderr, L"zuphost: the system's XML reader is not available\n");
            exitCode = 1;
            break;
        }
    }
    ::CoUninitialize();
    return exitCode;
}
