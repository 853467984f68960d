// The tagging library's two functions exported by the test program itself, as a host may export
// them: each call is recorded, then passed on to the function the test chooses. Compiled into the
// test programs that name it, not into zup_test_common: a program that exports these functions
// changes what the add-in binds. Such a program links with --kill-at, so that the names are
// undecorated as GetProcAddress looks them up.
#pragma once

#include "zupctrl.h"

#include <string>
#include <vector>

namespace zup::test {

struct StreamCall {
    std::wstring path;
    DWORD mode;
};

struct ExportedTagging {
    std::vector<StreamCall> streamCalls;
    std::vector<LONG> contentTagTypes;  // one per CreateStdContent call
    // Where the calls go once recorded.
    CreateStreamOnFileFn createStream = nullptr;
    CreateStdContentFn createContent = nullptr;
};

// The record of this program's exports.
extern ExportedTagging g_exportedTagging;

}  // namespace zup::test
