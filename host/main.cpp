// zuphost: a command-line stand-in for the player. It loads zup_clienc.dll exactly as the player
// does and drives it through the add-in interfaces.
#include "AddInHost.h"
#include "HResultText.h"
#include "PresetList.h"

#include <objbase.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kUsage[] =
    L"usage: zuphost [--addin PATH] COMMAND [ARGS]\n"
    L"\n"
    L"Commands:\n"
    L"  info        show the encoder class and what a new instance would produce\n"
    L"  presets     list the presets in the preset file beside the add-in\n"
    L"  help        show this text\n"
    L"\n"
    L"Options:\n"
    L"  --addin PATH   the add-in to load (default: zup_clienc.dll beside zuphost.exe)\n"
    L"\n"
    L"Exit codes: 0 success, 1 the add-in failed, 2 bad usage or input.\n";

enum Exit { kOk = 0, kAddInFailed = 1, kUsageError = 2 };

void Print(const std::wstring& text) { std::fputws(text.c_str(), stdout); }
void PrintError(const std::wstring& text) { std::fputws((L"zuphost: " + text + L"\n").c_str(), stderr); }

// Takes a CoTaskMem string from the add-in.
std::wstring TakeString(LPWSTR text) {
    std::wstring s = text ? text : L"";
    ::CoTaskMemFree(text);
    return s;
}

struct Options {
    std::wstring addIn;
    std::wstring command;
    std::vector<std::wstring> args;
};

std::wstring DefaultAddInPath() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FolderOf(std::wstring(path, n)) + L"\\zup_clienc.dll";
}

bool ParseOptions(int argc, wchar_t** argv, Options& o, std::wstring& error) {
    o.addIn = DefaultAddInPath();
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (o.command.empty() && a == L"--addin") {
            if (++i == argc) {
                error = L"--addin needs a path";
                return false;
            }
            o.addIn = argv[i];
        } else if (o.command.empty() && (a == L"--help" || a == L"-h")) {
            o.command = L"help";
        } else if (o.command.empty()) {
            if (!a.empty() && a[0] == L'-') {
                error = L"unknown option " + a;
                return false;
            }
            o.command = a;
        } else {
            o.args.push_back(a);
        }
    }
    if (o.command.empty()) o.command = L"info";
    return true;
}

int Info(IEncoderClass& cls) {
    LPWSTR name = nullptr;
    HRESULT hr = cls.GetName(&name);
    if (FAILED(hr)) {
        PrintError(L"GetName: " + HResultText(hr));
        return kAddInFailed;
    }
    Print(L"encoder class: " + TakeString(name) + L"\n");

    IEncoder* encoder = nullptr;
    hr = cls.CreateInstance(&encoder);
    if (FAILED(hr)) {
        PrintError(L"CreateInstance: " + HResultText(hr));
        return kAddInFailed;
    }
    LPWSTR ext = nullptr;
    hr = encoder->GetExtension(&ext);
    encoder->Release();
    if (FAILED(hr)) {
        PrintError(L"GetExtension: " + HResultText(hr));
        return kAddInFailed;
    }
    Print(L"current preset's extension: " + TakeString(ext) + L"\n");
    return kOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::setlocale(LC_ALL, "");  // print in the console's code page, not as ASCII only
    Options options;
    std::wstring error;
    if (!ParseOptions(argc, argv, options, error)) {
        PrintError(error);
        std::fputws(kUsage, stderr);
        return kUsageError;
    }
    if (options.command == L"help") {
        Print(kUsage);
        return kOk;
    }
    if (options.command == L"presets") return ListPresets(options.addIn);  // reads a file, loads nothing
    if (options.command != L"info") {
        PrintError(L"unknown command " + options.command + L" (try --help)");
        return kUsageError;
    }

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = kAddInFailed;
    {
        AddInHost host;
        if (!host.Load(options.addIn, error)) PrintError(error);
        else exitCode = Info(*host.Class());
    }
    ::CoUninitialize();
    return exitCode;
}
