/*
 * Collects the languages of one resource: EnumResourceLanguagesW calls AddLanguage for each, which
 * appends to the vector passed through LONG_PTR; finding nothing leaves it empty.
 */
#include "UiLanguages.h"

namespace zup::test {

namespace {

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<LANGID>*>(found)->push_back(language);
    return TRUE;
}

}  // namespace

std::vector<LANGID> ResourceLanguages(HMODULE module, LPCWSTR type, LPCWSTR name) {
    std::vector<LANGID> found;
    ::EnumResourceLanguagesW(module, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&found));
    return found;
}

}  // namespace zup::test
