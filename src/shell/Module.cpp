#include "shell/Module.h"

#include "common/DebugOutput.h"
#include "common/ModulePath.h"
#include "common/SystemMessage.h"
#include "presets/PresetFile.h"
#include "shell/resource.h"

#include <string>

namespace zup {

ModuleValues& Module() {
    static ModuleValues values;
    return values;
}

namespace {

// The error box's caption when the string table has no product name.
constexpr wchar_t kFallbackProductName[] = L"CommandLine Encoder";

void Attach(HINSTANCE instance) {
    // Plain Win32 dialogs need no registration with a framework: DialogBoxParam takes the module
    // handle directly.
    ::DisableThreadLibraryCalls(instance);
    ModuleValues& m = Module();
    m.moduleInstance = instance;
    m.productName = LoadStringResource(instance, IDS_PRODUCT_NAME);
    if (m.productName.empty()) m.productName = kFallbackProductName;

    // The host has loaded its tagging library already; we neither load nor pin it.
    HMODULE host = ::GetModuleHandleA(kZupCtrlModuleName);
    if (!host) host = ::GetModuleHandleA(nullptr);
    m.createStdContent = reinterpret_cast<CreateStdContentFn>(
        reinterpret_cast<void*>(::GetProcAddress(host, kCreateStdContentName)));
    m.createStreamOnFile = reinterpret_cast<CreateStreamOnFileFn>(
        reinterpret_cast<void*>(::GetProcAddress(host, kCreateStreamOnFileName)));

    // Without the module's path there is no file beside it: an empty path reads nothing (the
    // built-in presets) and saves nothing. A cut path would still end in some "." (of a folder,
    // say), and the preset file derived from it would be another folder's file, read at attach and
    // overwritten at detach.
    const std::wstring modulePath = ModuleFilePath(instance);
    m.presets.Load(modulePath.empty() ? std::wstring() : PresetFilePathFor(modulePath));
}

// The one place a failed save can still be told: the host has no channel for it and the module is
// going away, so it goes to the debugger's output, where a developer (or a user with a debug-output
// viewer, or the host stand-in) finds it.
void ReportUnsavedPresets(const PresetStore& store, PresetFileWrite result, DWORD error) {
    const std::wstring& path = store.Path();
    std::wstring why = L"out of memory while the document was built";
    if (result == PresetFileWrite::Kept) {
        why = L"the file could not be read when the add-in was loaded: " + UnreadReason(store.LoadResult()) +
              L"; the built-in presets stood in for its presets";
    } else if (result == PresetFileWrite::Failed) {
        why = SystemErrorReason(error);
    }
    const std::wstring message = std::wstring(kAddInReportPrefix) + L"the presets could not be saved to \"" + path + L"\": " + why +
                                 L". The file is unchanged; the edits of this session are lost.\n";
    ::OutputDebugStringW(message.c_str());
}

void Detach() {
    PresetStore& store = Module().presets;
    if (!store.modified) return;
    const PresetFileWrite result = store.Save();
    if (result != PresetFileWrite::Written) ReportUnsavedPresets(store, result, ::GetLastError());
}

}  // namespace

}  // namespace zup

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The load never fails, whatever attach finds; and nothing may escape into the loader.
    try {
        if (reason == DLL_PROCESS_ATTACH) zup::Attach(instance);
        else if (reason == DLL_PROCESS_DETACH) zup::Detach();
    } catch (...) {
    }
    return TRUE;
}
