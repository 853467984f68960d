// Run once under an English and once under a Simplified Chinese locale: the add-in's texts are
// the ones the system's resource lookup picks for that user, as on a real system of that language.
#include "LoadedAddIn.h"

#include <gtest/gtest.h>

using namespace zup_test;

namespace {

#if EXPECT_SIMPLIFIED_CHINESE
const wchar_t kName[] = L"\u547D\u4EE4\u884C\u7F16\u7801\u5668 v1.0";
#else
const wchar_t kName[] = L"CommandLine Encoder v1.0";
#endif

TEST(Language, GetNameReturnsTheUsersLanguage) {
    LoadedAddIn loaded;
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    LPWSTR name = nullptr;
    ASSERT_EQ(cls->GetName(&name), S_OK);
    EXPECT_EQ(TakeTaskMemString(name), kName) << "UI language " << std::hex << ::GetUserDefaultUILanguage();
}

TEST(Language, GetNameIsReadAnewAndHandedOutAsTaskMemory) {
    LoadedAddIn loaded;
    ComPtr<IEncoderClass> cls = loaded.Class();
    LPWSTR first = nullptr;
    LPWSTR second = nullptr;
    ASSERT_EQ(cls->GetName(&first), S_OK);
    ASSERT_EQ(cls->GetName(&second), S_OK);
    EXPECT_NE(first, second) << "each call hands out its own buffer";
    EXPECT_EQ(TakeTaskMemString(first), TakeTaskMemString(second));
}

}  // namespace
