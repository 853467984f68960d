/*
 * Sets up a private copy of the add-in with an optional preset file, loads it and drives it
 * through its COM interfaces. The folder is filled first, then the tagging library is loaded if
 * asked for, then the add-in itself. Each request for an object starts again from the module:
 * Export feeds AddIn, AddIn feeds Class, and instances are created from that class. Interface
 * pointers a test obtained must be released before Unload or Reload, since their code lives in the
 * library being freed.
 */
#include "LoadedAddIn.h"

#include "HostSide.h"

#include <gtest/gtest.h>

#include <vector>

namespace zup::test {

std::string XmlAttribute(const std::string& utf8) {
    std::string out;
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // `<` becomes `&lt;`, not `&amp;lt;`. Bytes of multi-byte UTF-8 characters never equal these
    // five and pass through unchanged.
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PresetFileText(const std::vector<PresetLine>& presets) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                      "<zup_cmdline_encoder version=\"1\" current=\"0\">\r\n";
    for (const PresetLine& p : presets) {
        // The wide fields become UTF-8 before they are escaped; `name` and `ext` are taken as
        // UTF-8 already.
        xml += "\t<preset name=\"" + XmlAttribute(p.name) + "\" encoder=\"" + XmlAttribute(Narrow(p.encoder, CP_UTF8)) +
               "\" ext=\"" + XmlAttribute(p.ext) + "\" param=\"" + XmlAttribute(Narrow(p.param, CP_UTF8)) +
               "\" bps=\"" + std::to_string(p.bps) + "\" tagtype=\"" + std::to_string(p.tagtype) + "\" />\r\n";
    }
    return xml + "</zup_cmdline_encoder>\r\n";
}

std::string OnePresetFile(const std::wstring& encoder, const std::string& param, int bps, int tagType) {
    return PresetFileText({{"test", encoder, "raw", Widen(param, CP_UTF8), bps, tagType}});
}

AddInFolder::AddInFolder(const std::string* presetFile, const wchar_t* folderPrefix) : dir_(folderPrefix) {
    // The preset file is written only after the copy succeeded, and a null `presetFile` counts as
    // success, so ready_ covers both steps.
    ready_ = CopyFileTo(BuiltFile(L"zup_clienc.dll"), AddIn()) &&
             (!presetFile || WriteFileBytes(PresetFile(), *presetFile));
}

LoadedAddIn::LoadedAddIn(const std::optional<std::string>& presetFile, const wchar_t* folderPrefix, TagLibraryLoad tags)
    : folder_(presetFile ? &*presetFile : nullptr, folderPrefix) {
    // The checks here do not stop the constructor: a failed step is reported to the test and the
    // later steps still run, so a test can still ask Loaded().
    EXPECT_TRUE(folder_.Ready()) << "the add-in or its preset file was not copied into " << Utf8(Folder());
    if (tags == TagLibraryLoad::LoadedFirst) {
        tagLibrary_ = ::LoadLibraryW(BuiltFile(L"zupctrl.dll").c_str());
        EXPECT_NE(tagLibrary_, nullptr) << "zupctrl.dll did not load: " << ::GetLastError();
    }
    Reload();
}

LoadedAddIn::LoadedAddIn(const std::vector<PresetLine>& presets)
    : LoadedAddIn(presets.empty() ? std::nullopt : std::optional<std::string>(PresetFileText(presets)), L"addin",
                  TagLibraryLoad::LoadedFirst) {}

LoadedAddIn::~LoadedAddIn() {
    // Goes in the reverse order of loading: the add-in is freed while the tagging library is still
    // there.
    Unload();
    if (tagLibrary_) ::FreeLibrary(tagLibrary_);
}

bool LoadedAddIn::Reload() {
    // Drops the old module first; without that, LoadLibrary would only raise the count of the copy
    // still loaded, and its state would survive.
    Unload();
    module_ = ::LoadLibraryW(folder_.AddIn().c_str());
    EXPECT_NE(module_, nullptr) << "LoadLibrary failed: " << ::GetLastError();
    return Loaded();
}

void LoadedAddIn::Unload() {
    if (module_) ::FreeLibrary(module_);
    // Cleared so that a second Unload, such as the destructor's, does not free the library twice,
    // and so that Export gives null from here on.
    module_ = nullptr;
}

ZupGetSoundAddInFn LoadedAddIn::Export() const {
    if (!module_) return nullptr;
    return reinterpret_cast<ZupGetSoundAddInFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_, kZupGetSoundAddInName)));
}

ComPtr<ISoundAddIn> LoadedAddIn::AddIn() const {
    ComPtr<ISoundAddIn> addIn;
    if (ZupGetSoundAddInFn get = Export()) {
        EXPECT_EQ(get(addIn.Receive()), S_OK);
    }
    return addIn;
}

ComPtr<IEncoderClass> LoadedAddIn::Class() const {
    ComPtr<ISoundAddIn> addIn = AddIn();
    if (!addIn) return {};
    IID iid{};
    ComPtr<IUnknown> object;
    // The add-in names the interface of the class in `iid`, and the query below uses that answer
    // rather than an identifier fixed here.
    EXPECT_EQ(addIn->GetClass(0, &iid, object.Receive()), S_OK);
    return object.As<IEncoderClass>(iid);
}

std::wstring LoadedAddIn::CurrentExtension() const {
    const ComPtr<IEncoderClass> cls = Class();
    if (!cls) return L"<no class>";
    ComPtr<IEncoder> encoder;
    if (FAILED(cls->CreateInstance(encoder.Receive())) || !encoder) return L"<no instance>";
    TaskMem<wchar_t> ext;
    if (FAILED(encoder->GetExtension(ext.Receive())) || !ext) return L"<no extension>";
    return ext.Get();
}

ComPtr<IEncoder> LoadedAddIn::Open(const std::wstring& destination, WORD channels, DWORD rate) const {
    const ComPtr<IEncoderClass> cls = Class();
    ComPtr<IEncoder> e;
    if (!cls || FAILED(cls->CreateInstance(e.Receive())) || !e) return {};
    const WAVEFORMATEX f = HostFormat(channels, rate);
    if (FAILED(e->Open(destination.c_str(), &f))) return {};
    return e;
}

std::wstring StringInLanguage(HMODULE module, UINT id, LANGID language) {
    // String tables are stored in blocks of 16, numbered from 1: id 100 lies in block 100 / 16 + 1
    // = 7, at entry 100 % 16 = 4.
    HRSRC res = ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!res) return L"<no block>";
    const auto* p = static_cast<const WORD*>(::LockResource(::LoadResource(module, res)));
    const WORD* end = p + ::SizeofResource(module, res) / sizeof(WORD);
    // Each entry is a length word followed by that many characters, with no terminator. An unused
    // entry is a lone 0, so the step is one word and the text found there is empty.
    for (UINT i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
    if (p >= end) return L"<no entry>";
    return std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p);
}

std::wstring TakeTaskMemString(LPWSTR text) {
    const TaskMem<wchar_t> owned(text);
    // The text is copied into the result before `owned` goes out of scope.
    return owned ? owned.Get() : L"<null>";
}

RunResults RunShortTrack(IEncoderClass& cls, const std::wstring& destination, const char* tagName,
                         const wchar_t* tagValue) {
    RunResults r;
    ComPtr<IEncoder> encoder;
    if (FAILED(cls.CreateInstance(encoder.Receive()))) return r;
    const WAVEFORMATEX format = HostFormat();
    if (FAILED(encoder->Open(destination.c_str(), &format))) return r;
    // Set between Open and Start, so the tag is in place before the run begins.
    if (tagName) encoder.As<ITagProperties>(IID_ITagProperties)->SetTag(tagName, tagValue);
    r.start = encoder->Start();
    std::vector<double> samples(2 * 1000);
    // 1000 stereo frames rising from 0 to 1999 / 65536, about 0.03, far from any clamping.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i) / 65536.0;
    TestBlock block(std::move(samples));
    if (SUCCEEDED(r.start)) encoder->Write(&block, 0);
    // Called even when Start failed, so `finish` then shows how the encoder ends a run that never
    // began. A failure before Start leaves both results at E_UNEXPECTED.
    r.finish = encoder->Finish();
    return r;
}

}  // namespace zup::test
