// Run once under each locale of ZUP_UI_LOCALES: the add-in's texts are the ones the system's
// resource lookup picks for that user, as on a real system of that language.
#include "LoadedAddIn.h"
#include "UiLanguages.h"

#include <gtest/gtest.h>

using namespace zup;
using namespace zup::test;

namespace {

// The row of the user's UI language, which the locale sets.
const UiLanguage* UsersLanguage() { return UiLanguageOf(::GetUserDefaultUILanguage()); }

TEST(Language, TheLocaleGivesALanguageOfTheAddIn) {
    const UiLanguage* language = UsersLanguage();
    ASSERT_NE(language, nullptr) << "UI language " << std::hex << ::GetUserDefaultUILanguage() << " is not in the table";
    EXPECT_EQ(::GetACP(), language->codePage) << language->name;
}

TEST(Language, GetNameReturnsTheUsersLanguage) {
    const UiLanguage* language = UsersLanguage();
    ASSERT_NE(language, nullptr);
    LoadedAddIn loaded;
    ComPtr<IEncoderClass> cls = loaded.Class();
    ASSERT_TRUE(cls);
    LPWSTR name = nullptr;
    ASSERT_EQ(cls->GetName(&name), S_OK);
    EXPECT_EQ(TakeTaskMemString(name), language->productName) << language->name;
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
