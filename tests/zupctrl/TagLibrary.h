// The built tagging library stand-in, loaded as the host loads it, and small helpers to tag bytes
// held in memory.
#pragma once

#include "HostSide.h"
#include "zupctrl.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace zup::test {

using Fields = std::vector<std::pair<std::string, std::wstring>>;  // ANSI name, value

class TagLibrary {
public:
    TagLibrary();
    ~TagLibrary();
    TagLibrary(const TagLibrary&) = delete;
    TagLibrary& operator=(const TagLibrary&) = delete;

    bool Loaded() const { return createStdContent != nullptr && createStreamOnFile != nullptr; }

    // `bytes` tagged through a memory stream with `fields` in the kinds of `tagType`; the result of
    // CreateStdContent in `hr`.
    std::string Tag(const std::string& bytes, LONG tagType, const Fields& fields, HRESULT* hr = nullptr) const;
    // The same on a file opened with `stream` (which the call releases).
    HRESULT TagStream(IStream* stream, LONG tagType, const Fields& fields) const;

    CreateStreamOnFileFn createStreamOnFile = nullptr;
    CreateStdContentFn createStdContent = nullptr;

private:
    HMODULE module_ = nullptr;
};

}  // namespace zup::test
