#include "encoder/TagMap.h"

#include "common/HResultError.h"
#include "common/TextConversion.h"

#include <windows.h>

#include <new>
#include <stdexcept>

namespace zup {

namespace {

// One character of ANSI text as a comparable unit, advancing `p` past it. A character that the code
// page maps to one UTF-16 unit compares as that unit in upper case, so "é" meets "É" and, in a
// double-byte code page, a full-width letter meets its other case. Bytes the code page does not
// define compare as they are; the tag bits keep the two kinds of unit apart.
unsigned NextUnit(const char*& p) noexcept {
    const BYTE lead = static_cast<BYTE>(p[0]);
    const int length = (::IsDBCSLeadByte(lead) && p[1] != '\0') ? 2 : 1;
    const unsigned raw = length == 2 ? (lead << 8 | static_cast<BYTE>(p[1])) : lead;

    wchar_t unit = 0;
    const bool one = WidenCharacter(std::string_view(p, static_cast<std::size_t>(length)), unit);
    p += length;
    if (!one) return 0x20000u | raw;
    ::CharUpperBuffW(&unit, 1);
    return 0x10000u | unit;
}

}  // namespace

bool TagNamesEqual(const char* a, const char* b) noexcept {
    for (;;) {
        if (*a == '\0' || *b == '\0') return *a == *b;
        if (NextUnit(a) != NextUnit(b)) return false;
    }
}

void TagMap::Set(const char* name, const wchar_t* value) {
    const int found = FindLast(name);
    if (!value || value[0] == L'\0') {
        if (found >= 0) {
            names_.erase(names_.begin() + found);
            values_.erase(values_.begin() + found);
        }
        return;
    }
    try {
        if (found >= 0) {
            std::wstring copy(value);
            values_[found].swap(copy);
            return;
        }
        // Room in both arrays first, so that the appends below cannot fail halfway.
        std::string nameCopy(name);
        std::wstring valueCopy(value);
        names_.reserve(names_.size() + 1);
        values_.reserve(values_.size() + 1);
        names_.push_back(std::move(nameCopy));
        values_.push_back(std::move(valueCopy));
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
}

int TagMap::FindLast(const char* name) const {
    for (std::size_t i = names_.size(); i-- > 0;) {
        if (TagNamesEqual(names_[i].c_str(), name)) return static_cast<int>(i);
    }
    return -1;
}

void TagMap::Clear() noexcept {
    names_.clear();
    values_.clear();
}

}  // namespace zup
