/*
 * Loads a private copy of the add-in and hands out its COM objects, and gives tests a preset file
 * to start from and a short track to run. The constructor prepares the folder and loads the
 * module; Class goes through AddIn, which goes through Export, so each step rests on the module
 * having loaded. Failures on the way are reported as non-fatal test failures, and callers check
 * the pointer they get.
 */
#include "LoadedAddIn.h"

#include "HostSide.h"

#include <gtest/gtest.h>

#include <vector>

LoadedAddIn::LoadedAddIn(const std::string& presetFile) : dir_(L"addin") {
    if (!presetFile.empty()) {
        EXPECT_TRUE(zup_test::WriteFileBytes(dir_ / L"zup_clienc.xml", presetFile));
    }
    const std::wstring dll = dir_ / L"zup_clienc.dll";
    EXPECT_TRUE(zup_test::CopyFileTo(zup_test::BuiltFile(L"zup_clienc.dll"), dll));
    module_ = ::LoadLibraryW(dll.c_str());
    EXPECT_NE(module_, nullptr) << "LoadLibrary failed: " << ::GetLastError();
}

LoadedAddIn::~LoadedAddIn() {
    // Runs before dir_ is destroyed, so the DLL is no longer in use when its folder is removed.
    // Objects obtained from the add-in must be released before this, as their code goes with the
    // module.
    if (module_) ::FreeLibrary(module_);
}

ZupGetSoundAddInFn LoadedAddIn::Export() const {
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
    // GetClass also fills in iid, which then tells As which interface to ask the object for.
    EXPECT_EQ(addIn->GetClass(0, &iid, object.Receive()), S_OK);
    return object.As<IEncoderClass>(iid);
}

std::wstring StringInLanguage(HMODULE module, UINT id, LANGID language) {
    // String tables are stored in blocks of 16, numbered from 1: id 35 is in block 35 / 16 + 1 =
    // 3, at position 35 % 16 = 3.
    HRSRC res = ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!res) return L"<no block>";
    const auto* p = static_cast<const WORD*>(::LockResource(::LoadResource(module, res)));
    const WORD* end = p + ::SizeofResource(module, res) / sizeof(WORD);
    // Each entry is a length word followed by that many characters without a terminator, so an
    // unused id takes one word and reads as an empty string.
    for (UINT i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
    if (p >= end) return L"<no entry>";
    return std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p);
}

std::wstring TakeTaskMemString(LPWSTR text) {
    // Null gets a visible text of its own, so a test can tell it from an empty string.
    std::wstring s = text ? text : L"<null>";
    ::CoTaskMemFree(text);
    return s;
}

std::string OnePresetFile(const std::wstring& encoder, const std::string& param, int bps, int tagType) {
    std::string quoted;
    // Only quotes are escaped, so "%d" becomes &quot;%d&quot;; param must hold no other character
    // that is special in an XML attribute.
    for (char c : param) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
           "<zup_cmdline_encoder version=\"1\" current=\"0\">\r\n"
           "\t<preset name=\"test\" encoder=\"" + zup_test::Narrow(encoder, CP_UTF8) + "\" ext=\"raw\" param=\"" +
           quoted + "\" bps=\"" + std::to_string(bps) + "\" tagtype=\"" + std::to_string(tagType) +
           "\"/>\r\n</zup_cmdline_encoder>\r\n";
}

RunResults RunShortTrack(IEncoderClass& cls, const std::wstring& destination, const char* tagName,
                         const wchar_t* tagValue) {
    // Both results start as E_UNEXPECTED, which is what the caller sees if creating or opening the
    // encoder fails.
    RunResults r;
    ComPtr<IEncoder> encoder;
    if (FAILED(cls.CreateInstance(encoder.Receive()))) return r;
    const WAVEFORMATEX format = zup_test::HostFormat();
    if (FAILED(encoder->Open(destination.c_str(), &format))) return r;
    if (tagName) encoder.As<ITagProperties>(IID_ITagProperties)->SetTag(tagName, tagValue);
    r.start = encoder->Start();
    std::vector<double> samples(2 * 1000);
    // Interleaved samples rising from 0 to 1999 / 65536, about 0.03 of full scale.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i) / 65536.0;
    zup_test::TestBlock block(std::move(samples));
    if (SUCCEEDED(r.start)) encoder->Write(&block, 0);
    // Called even when Start failed, so that both results are recorded; the result of Write is not
    // kept.
    r.finish = encoder->Finish();
    return r;
}
