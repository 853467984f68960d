#include "shell/Module.h"

#include "common/Mbcs.h"
#include "shell/resource.h"

ModuleValues& Module() {
    static ModuleValues values;
    return values;
}

std::string PresetPathFor(const std::string& modulePath) {
    const char* dot = FindLastMbcs(modulePath.c_str(), '.');
    const std::size_t keep = dot ? static_cast<std::size_t>(dot - modulePath.c_str()) : modulePath.size();
    return modulePath.substr(0, keep) + ".xml";
}

namespace {

void Attach(HINSTANCE instance) {
    // Plain Win32 dialogs need no registration with a framework: DialogBoxParam takes the module
    // handle directly.
    ::DisableThreadLibraryCalls(instance);
    ModuleValues& m = Module();
    m.moduleInstance = instance;
    m.productName = LoadStringResource(instance, IDS_PRODUCT_NAME);
    if (m.productName.empty()) m.productName = L"CommandLine Encoder";

    // The host has loaded its tagging library already; we neither load nor pin it.
    HMODULE host = ::GetModuleHandleA(kZupCtrlModuleName);
    if (!host) host = ::GetModuleHandleA(nullptr);
    m.createStdContent = reinterpret_cast<CreateStdContentFn>(
        reinterpret_cast<void*>(::GetProcAddress(host, kCreateStdContentName)));
    m.createStreamOnFile = reinterpret_cast<CreateStreamOnFileFn>(
        reinterpret_cast<void*>(::GetProcAddress(host, kCreateStreamOnFileName)));

    char path[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(instance, path, MAX_PATH);
    m.presets.Load(PresetPathFor(std::string(path, n)));
}

void Detach() {
    PresetStore& store = Module().presets;
    if (store.modified) store.Save();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The load never fails, whatever attach finds; and nothing may escape into the loader.
    try {
        if (reason == DLL_PROCESS_ATTACH) Attach(instance);
        else if (reason == DLL_PROCESS_DETACH) Detach();
    } catch (...) {
    }
    return TRUE;
}
