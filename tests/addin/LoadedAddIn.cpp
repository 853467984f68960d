#include "LoadedAddIn.h"

#include <gtest/gtest.h>

LoadedAddIn::LoadedAddIn() : dir_(L"addin") {
    const std::wstring dll = dir_ / L"zup_clienc.dll";
    EXPECT_TRUE(zup_test::CopyFileTo(zup_test::BuiltFile(L"zup_clienc.dll"), dll));
    module_ = ::LoadLibraryW(dll.c_str());
    EXPECT_NE(module_, nullptr) << "LoadLibrary failed: " << ::GetLastError();
}

LoadedAddIn::~LoadedAddIn() {
    if (module_) ::FreeLibrary(module_);
}

ZupGetSoundAddInFn LoadedAddIn::Export() const {
    return reinterpret_cast<ZupGetSoundAddInFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_, kZupGetSoundAddInName)));
}

ComPtr<ISoundAddIn> LoadedAddIn::AddIn() const {
    ComPtr<ISoundAddIn> addIn;
    if (ZupGetSoundAddInFn get = Export()) EXPECT_EQ(get(addIn.Receive()), S_OK);
    return addIn;
}

ComPtr<IEncoderClass> LoadedAddIn::Class() const {
    ComPtr<ISoundAddIn> addIn = AddIn();
    if (!addIn) return {};
    IID iid{};
    ComPtr<IUnknown> object;
    EXPECT_EQ(addIn->GetClass(0, &iid, object.Receive()), S_OK);
    return object.As<IEncoderClass>(iid);
}

std::wstring StringInLanguage(HMODULE module, UINT id, LANGID language) {
    HRSRC res = ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!res) return L"<no block>";
    const auto* p = static_cast<const WORD*>(::LockResource(::LoadResource(module, res)));
    const WORD* end = p + ::SizeofResource(module, res) / sizeof(WORD);
    for (UINT i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
    if (p >= end) return L"<no entry>";
    return std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p);
}

std::wstring TakeTaskMemString(LPWSTR text) {
    std::wstring s = text ? text : L"<null>";
    ::CoTaskMemFree(text);
    return s;
}
