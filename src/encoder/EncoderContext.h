// What an encoder instance reads of the module-wide values, handed to it when it is created: the
// module (for the string IDS_EXECUTE_FAILED), the product name (the error box's caption) and the
// two functions of the host's tagging library, null when the host does not offer them.
#pragma once

#include "zupctrl.h"

#include <windows.h>

namespace zup {

struct EncoderContext {
    HINSTANCE module = nullptr;
    const wchar_t* productName = L"";
    CreateStreamOnFileFn createStreamOnFile = nullptr;
    CreateStdContentFn createStdContent = nullptr;
};

}  // namespace zup
