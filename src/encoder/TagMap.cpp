#include "encoder/TagMap.h"

void TagMap::Set(const char*, const wchar_t*) {}

int TagMap::FindLast(const char*) const { return -1; }

void TagMap::Clear() noexcept {
    names_.clear();
    values_.clear();
}
