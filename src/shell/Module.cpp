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

// The module's whole ANSI path, or empty when it cannot be read. A path cut at the end of a
// MAX_PATH buffer would still end in some "." (of a folder, say), and the preset file derived from
// it would be another folder's file, read at attach and overwritten at detach; so the buffer grows
// until the path fits.
std::string ModuleFilePath(HINSTANCE instance) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(instance, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};  // longer than any Win32 path
        path.resize(path.size() * 2);
    }
}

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

    // Without the module's path there is no file beside it: an empty path reads nothing (the
    // built-in presets) and saves nothing.
    const std::string modulePath = ModuleFilePath(instance);
    m.presets.Load(modulePath.empty() ? std::string() : PresetPathFor(modulePath));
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
