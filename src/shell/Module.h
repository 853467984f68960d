// The module-wide values: one set per process, constructed before the attach notification and
// destroyed after the detach notification. Owned here and handed down: an encoder instance gets an
// EncoderContext when it is made, the dialog gets the store and the module handle when it runs.
#pragma once

#include "common/StringResource.h"
#include "encoder/EncoderContext.h"
#include "presets/PresetStore.h"

#include <windows.h>

#include <string>

namespace zup {

struct ModuleValues {
    HINSTANCE moduleInstance = nullptr;
    std::wstring productName;
    CreateStdContentFn createStdContent = nullptr;
    CreateStreamOnFileFn createStreamOnFile = nullptr;
    PresetStore presets;

    EncoderContext Context() const {
        return EncoderContext{moduleInstance, productName.c_str(), createStreamOnFile, createStdContent};
    }
};

ModuleValues& Module();

}  // namespace zup
